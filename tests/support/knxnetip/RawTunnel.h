// RawTunnel: the client end of one KNXnet/IP tunnelling connection (link layer, over UDP), written
// from the wire format over one socket of the operating system, without any code of the SDK. It is
// how a test or a benchmark reaches a KNXnet/IP server (knxd) when the SDK must not be on the way:
// the simulated module's lean attachment (TunnelModule) and a benchmark's anchor client.
//
// The constructor connects (CONNECT_REQUEST, waiting up to 5 s for a positive CONNECT_RESPONSE), the
// destructor disconnects (DISCONNECT_REQUEST, without waiting for the answer). request writes one
// TUNNELLING_REQUEST with the next sequence counter; next reads one datagram, acknowledges a
// TUNNELLING_REQUEST of the server at once (one with the expected counter is passed on, a repeated
// one only acknowledged again) and answers a DISCONNECT_REQUEST of the server. Nothing is repeated:
// a caller that misses an acknowledge decides what that means.
//
// Threads: one thread reads (next), another may write (request, heartbeat) at the same time; each
// datagram is one write of its own.
#pragma once

#include <string>
#include <vector>

#include <netinet/in.h>

namespace talvo::test::knxnetip {

class RawTunnel
{
public:
    using Bytes = std::vector<unsigned char>;

    // What one read brought.
    struct Datagram
    {
        enum class Kind {
            Nothing,     // nothing came within the time-out
            Ack,         // TUNNELLING_ACK of our request `sequence`
            Telegram,    // the cEMI of the server's TUNNELLING_REQUEST (already acknowledged)
            Disconnect,  // the server ended the tunnel (already answered)
            Other,       // anything else (a repeated request, a CONNECTIONSTATE_RESPONSE, ...)
        };
        Kind kind = Kind::Nothing;
        unsigned char sequence = 0;
        unsigned char status = 0;
        Bytes cemi;
    };

    // Connects from `local` (by default the server's address: knxd in the test namespace answers
    // the address it was asked at) to server:port. std::runtime_error when no tunnel opens.
    RawTunnel(const std::string& server, unsigned short port, const std::string& local = {});
    ~RawTunnel();
    RawTunnel(const RawTunnel&) = delete;
    RawTunnel& operator=(const RawTunnel&) = delete;

    // The individual address the server gave the tunnel.
    unsigned short individualAddress() const { return _individualAddress; }

    // Writes the cEMI as TUNNELLING_REQUEST; returns the sequence counter it carries.
    unsigned char request(const Bytes& cemi);
    // The next datagram from the server within the time-out (Kind::Nothing after it).
    Datagram next(int timeoutMs);
    // CONNECTIONSTATE_REQUEST; the server's answer comes through next as Kind::Other.
    void heartbeat();

private:
    // The socket's HPAI.
    Bytes endpoint() const;
    Bytes controlRequest(unsigned short service) const;
    void write(const Bytes& frame) const;
    // One datagram within the time-out; empty when none came.
    Bytes read(int timeoutMs) const;

    int _socket = -1;
    sockaddr_in _own{};
    unsigned char _channel = 0;
    unsigned short _individualAddress = 0;
    unsigned char _sendSequence = 0;
    unsigned char _receiveSequence = 0;
};

}  // namespace talvo::test::knxnetip
