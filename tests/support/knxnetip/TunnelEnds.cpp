/*
 * Lists the ways a tunnel to the test server ends from the server's side, and sets up a port for
 * each. streamFaults gives three ways to spoil the server's next frame. tunnelEnds wraps each
 * fault in an end that arms it and then sends a tunnel request for it to spoil. It adds a stream
 * close and, for each transport, a disconnect, a heartbeat answered with an error status and an
 * unanswered heartbeat. aimAtServerFor calls aimAtServer first and then overrides the transport
 * and timings it set, so the end's settings win.
 */
#include "support/knxnetip/TunnelEnds.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "support/HexBytes.h"
#include "support/knxnetip/TunnellingServer.h"

namespace talvo::test::knxnetip {

namespace access = vormek::access;
namespace keys = vormek::access::keys;

namespace {

// The heartbeat request that the unanswered-heartbeat end tells the server to drop.
constexpr unsigned short ConnectionStateRequest = 0x0207;

}  // namespace

const std::vector<StreamFault>& streamFaults()
{
    // A function-local static: built once, so the returned reference stays valid for the whole
    // program.
    static const std::vector<StreamFault> faults{
        {"total length 65535",
         [](KnxNetIpTestServer& s) { s.lieAboutNextLength([](unsigned short) { return 65535; }); }},
        {"total length 10 more than the frame",
         [](KnxNetIpTestServer& s) { s.lieAboutNextLength([](unsigned short n) { return n + 10; }); }},
        {"header that fails its check", [](KnxNetIpTestServer& s) { s.corruptNextOutgoing(); }},
    };
    return faults;
}

std::vector<TunnelEnd> tunnelEnds()
{
    // A group write from the tunnel's address, the frame the stream faults spoil.
    static const std::vector<unsigned char> indication = hexBytes("29 00 BC E0 11 05 0A 01 01 00 81");
    // Ten ends in all: three stream faults, one stream close, and three kinds for each of the two
    // transports.
    std::vector<TunnelEnd> ends;
    // Stream faults run over TCP (transport 2) without heartbeat, and each one expects the
    // corrupt-stream code.
    for (const StreamFault& fault : streamFaults())
        ends.push_back({fault.name, 2, false,
                        [arm = fault.arm](KnxNetIpTestServer& s) {
                            // The fault is armed before the request is sent, so it spoils exactly
                            // that frame.
                            arm(s);
                            s.sendTunnelingRequest(indication);
                        },
                        access::CorruptStreamException().code(), "Corrupt KNXnet/IP stream"});
    // Only over TCP, where the server has a stream to close.
    ends.push_back({"server closes the stream", 2, false, [](KnxNetIpTestServer& s) { s.closeStream(); },
                    access::PortClosedException().code(), "The KNXnet/IP server closed the stream"});
    for (const unsigned int transport : {1u, 2u}) {
        const std::string over = transport == 1 ? " over UDP" : " over TCP";
        ends.push_back({"server's DISCONNECT_REQUEST" + over, transport, false,
                        [](KnxNetIpTestServer& s) { s.sendDisconnectRequest(); },
                        access::PortClosedException().code(), "The KNXnet/IP server ended the connection"});
        ends.push_back({"heartbeat answered with 0x21" + over, transport, true,
                        [](KnxNetIpTestServer& s) { s.setConnectionStateStatus(0x21); },
                        access::ConnectionIdException().code(),
                        "The device cannot find an active data connection with the specified ID"});
        ends.push_back({"heartbeat unanswered" + over, transport, true,
                        [](KnxNetIpTestServer& s) { s.dropIncoming(ConnectionStateRequest, -1); },
                        access::NoResponseLocalDeviceException().code(),
                        "No response from local device: CONNECTIONSTATE_RESPONSE"});
    }
    return ends;
}

void aimAtServerFor(access::TunnelingPort& port, const KnxNetIpTestServer& server, const TunnelEnd& end)
{
    aimAtServer(port, server);
    // aimAtServer has already set UDP, so only TCP needs a change here.
    if (end.transport == 2) {
        port.setProperty(keys::TunnelingTransportProtocol, 2u);
        port.setProperty(keys::LDataConfirmTimeout, 20000u);
    }
    if (end.heartbeat) {
        // Starts from tunnelTimings, so the short connect wait is kept and only the heartbeat
        // values change.
        access::KnxNetIpTimings timings = tunnelTimings();
        timings.heartbeatTickMs = 50;
        timings.heartbeatIntervalMs = 0;
        timings.connectionStateResponseMs = 100;
        port.setConnectionTimings(timings);
    }
}

}  // namespace talvo::test::knxnetip
