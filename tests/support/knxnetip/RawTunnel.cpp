/*
 * Implements the client end of a raw KNXnet/IP tunnel over one connected UDP socket. The
 * constructor binds, connects and runs the CONNECT handshake, keeping the channel and individual
 * address that every later frame relies on. request stamps each TUNNELLING_REQUEST with a send
 * counter that wraps. next sorts each incoming datagram by its service type, acknowledges the
 * server's requests, and advances a separate receive counter only for the expected one. Every
 * frame goes through write and read, which wrap send and a poll-bounded recv. The HPAI is rebuilt
 * from the socket's bound address each time it is needed.
 */
#include "support/knxnetip/RawTunnel.h"

#include "support/knxnetip/KnxNetIpBytes.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo::test::knxnetip {

namespace {

// Service types, compared against the big-endian bytes 2 and 3 of each frame's header.
constexpr unsigned short ConnectRequest = 0x0205;
constexpr unsigned short ConnectResponse = 0x0206;
constexpr unsigned short ConnectionStateRequest = 0x0207;
constexpr unsigned short DisconnectRequest = 0x0209;
constexpr unsigned short DisconnectResponse = 0x020A;
constexpr unsigned short TunnellingRequest = 0x0420;
constexpr unsigned short TunnellingAck = 0x0421;

// The whole handshake's budget, and also each single read's time-out within it.
constexpr int ConnectWaitMs = 5000;
constexpr std::size_t HeaderLength = 6;
// Header and connection header of a TUNNELLING_REQUEST or TUNNELLING_ACK.
constexpr std::size_t DataHeaderLength = 10;

unsigned short serviceOf(const RawTunnel::Bytes& frame)
{
    // A frame shorter than the 6-byte header yields 0, which matches no service constant, so
    // callers fall to their skip or default case.
    return frame.size() < HeaderLength ? 0 : static_cast<unsigned short>(frame[2] << 8 | frame[3]);
}

sockaddr_in ipv4(const std::string& address, unsigned short port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    // inet_pton returns 1 only for valid dotted IPv4 text; 0 for bad text (or -1) becomes the
    // exception.
    if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return result;
}

}  // namespace

RawTunnel::RawTunnel(const std::string& server, unsigned short port, const std::string& local)
    : _socket(::socket(AF_INET, SOCK_DGRAM, 0))
{
    // Port 0 lets the kernel choose the local port. With no local address, binding to the server's
    // address makes the source match the address the server is reached at.
    const sockaddr_in own = ipv4(local.empty() ? server : local, 0);
    const sockaddr_in remote = ipv4(server, port);
    socklen_t length = sizeof _own;
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0
        || ::connect(_socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0
        || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&_own), &length) != 0) {
        // The destructor does not run for a constructor that throws, so the descriptor is closed
        // here; it may be -1 if socket() itself failed.
        if (_socket >= 0)
            ::close(_socket);
        throw std::runtime_error("the raw tunnel's socket cannot reach " + server);
    }
    // Control and data endpoint are the same socket; a tunnel on the link layer.
    write(ipbytes::frame(ConnectRequest, ipbytes::concat({endpoint(), endpoint(), {0x04, 0x04, 0x02, 0x00}})));
    // One deadline spans all reads: datagrams of other services are skipped without extending the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const Bytes response = read(ConnectWaitMs);
        // channel, status, data endpoint (8), CRD: length, type, individual address
        if (serviceOf(response) != ConnectResponse || response.size() < 20)
            continue;
        // A nonzero status byte means the server refused, so the loop stops at once instead of
        // waiting for another response.
        if (response[7] != 0)
            break;
        // The channel follows the 6-byte header. The address is the response's last two bytes,
        // big-endian: 0x11, 0x05 give 0x1105.
        _channel = response[6];
        _individualAddress = static_cast<unsigned short>(response[18] << 8 | response[19]);
        return;
    }
    ::close(_socket);
    throw std::runtime_error("no tunnel opened at " + server + ":" + std::to_string(port));
}

RawTunnel::~RawTunnel()
{
    // Fire and forget: the disconnect's answer is never read, because the socket is closed right
    // after.
    write(controlRequest(DisconnectRequest));
    ::close(_socket);
}

unsigned char RawTunnel::request(const Bytes& cemi)
{
    // Post-increment, so the first request carries 0; after 255 the unsigned char wraps to 0.
    const unsigned char sequence = _sendSequence++;
    write(ipbytes::frame(TunnellingRequest, ipbytes::concat({{0x04, _channel, sequence, 0x00}, cemi})));
    return sequence;
}

RawTunnel::Datagram RawTunnel::next(int timeoutMs)
{
    Datagram datagram;
    const Bytes frame = read(timeoutMs);
    if (frame.empty())
        return datagram;
    datagram.kind = Datagram::Kind::Other;
    switch (serviceOf(frame)) {
    case TunnellingAck:
        // Acks for other channels stay Other; for ours, byte 8 holds the acknowledged counter and
        // byte 9 the status.
        if (frame.size() >= DataHeaderLength && frame[7] == _channel) {
            datagram.kind = Datagram::Kind::Ack;
            datagram.sequence = frame[8];
            datagram.status = frame[9];
        }
        break;
    case TunnellingRequest:
        // Requires at least one cEMI byte beyond the 10-byte data header, and our channel.
        if (frame.size() <= DataHeaderLength || frame[7] != _channel)
            break;
        datagram.sequence = frame[8];
        // The expected request and the one before (its acknowledge was lost) are acknowledged.
        if (frame[8] != _receiveSequence && frame[8] != static_cast<unsigned char>(_receiveSequence - 1))
            break;
        write(ipbytes::frame(TunnellingAck, {0x04, _channel, frame[8], 0x00}));
        if (frame[8] == _receiveSequence) {
            ++_receiveSequence;
            datagram.kind = Datagram::Kind::Telegram;
            datagram.cemi.assign(frame.begin() + DataHeaderLength, frame.end());
        }
        break;
    case DisconnectRequest:
        if (frame.size() > 7 && frame[6] == _channel) {
            // Answered with status 0 before the caller hears of it.
            write(ipbytes::frame(DisconnectResponse, {_channel, 0x00}));
            datagram.kind = Datagram::Kind::Disconnect;
        }
        break;
    default:
        break;
    }
    return datagram;
}

void RawTunnel::heartbeat()
{
    write(controlRequest(ConnectionStateRequest));
}

RawTunnel::Bytes RawTunnel::endpoint() const
{
    // s_addr is in network order, so its bytes in memory are the address in dotted order; the port
    // goes to host order for hpai.
    const auto* address = reinterpret_cast<const unsigned char*>(&_own.sin_addr.s_addr);
    return ipbytes::hpai({address[0], address[1], address[2], address[3]}, ntohs(_own.sin_port));
}

RawTunnel::Bytes RawTunnel::controlRequest(unsigned short service) const
{
    // Channel, a zero byte, then this socket's HPAI as the control endpoint.
    return ipbytes::frame(service, ipbytes::concat({{_channel, 0x00}, endpoint()}));
}

void RawTunnel::write(const Bytes& frame) const
{
    // A lost datagram is the peer's to notice, as on any network.
    (void)::send(_socket, frame.data(), frame.size(), 0);
}

RawTunnel::Bytes RawTunnel::read(int timeoutMs) const
{
    pollfd ready{_socket, POLLIN, 0};
    // A time-out (0) and an error (-1) both read as no datagram.
    if (::poll(&ready, 1, timeoutMs) <= 0)
        return {};
    // A datagram longer than 1024 bytes is cut to this size, because recv on a datagram socket
    // discards the rest.
    Bytes frame(1024);
    const ssize_t length = ::recv(_socket, frame.data(), frame.size(), 0);
    if (length <= 0)
        return {};
    frame.resize(static_cast<std::size_t>(length));
    return frame;
}

}  // namespace talvo::test::knxnetip
