// The longest KNXnet/IP frames of each kind, and the read of one whole KNXnet/IP datagram from a
// UDP socket. Every UDP receive of the KNXnet/IP access (the tunnelling and device management
// connections, the routing channels, the device search and the description reader) takes its
// datagram whole up to the longest frame it can carry, and tells a longer one as too long instead
// of cutting it. The TCP framing of a connection's stream bounds its frames the same way.
// Pure values and one blocking read on the caller's socket; any thread.
#pragma once

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstddef>
#include <vector>

namespace vormek::access {

// The longest cEMI message: message code and additional-info length (2), 255 bytes of additional
// info, control fields, source and destination (6), NPDU length and TPCI (2) and 255 bytes after
// the TPCI (an extended L_Data).
constexpr std::size_t LongestCemiMessage = 2 + 255 + 6 + 2 + 255;
// Tunnelling and device management connections: a data request (header 6, connection header 4)
// around the longest cEMI message. Their control frames and acknowledges are shorter.
constexpr std::size_t LongestConnectionFrame = 6 + 4 + LongestCemiMessage;
// Routing: a ROUTING_INDICATION (header 6) around the longest cEMI message, in a SECURE_WRAPPER
// (header 6, session 2, sequence 6, serial number 6, message tag 2, message authentication code 16).
constexpr std::size_t LongestRoutingFrame = 6 + 2 + 6 + 6 + 2 + (6 + LongestCemiMessage) + 16;
// Search and description answers: their description blocks have no number that the protocol
// bounds, so only the header's 16-bit total length does.
constexpr std::size_t LongestFrame = 0xFFFF;

struct KnxNetIpDatagram
{
    // The whole datagram; empty when it was too long.
    std::vector<unsigned char> bytes;
    Poco::Net::SocketAddress sender;
    // Longer than the longest frame asked for: its bytes are not kept.
    bool tooLong = false;
};

// Receives one datagram (blocking as the socket does) and keeps it when it has at most `longest`
// bytes. The socket's exceptions pass to the caller.
KnxNetIpDatagram receiveKnxNetIpDatagram(Poco::Net::DatagramSocket& socket, std::size_t longest);

}  // namespace vormek::access
