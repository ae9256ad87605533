// KnxNetIpSocketLayer: the bottom layer of a KNXnet/IP connector, owner of the socket.
//
// It writes whole KNXnet/IP frames to the server and turns what it reads into KnxNetIpPackets of
// exactly one frame each. The connector's receive worker calls receive (one poll of at most
// 100 ms plus one read) and hands the packets on with onReceive (the connector's notifyRx first,
// then the transport layer above); a read that fails throws, and the server's orderly end of a
// stream shows as hasEnded. UdpSocketLayer and TcpSocketLayer are the two kinds; tests put a layer
// of their own in their place through the connector's socket-layer factory.
//
// Locks: send lock (held while the sent packet is notified and written), receive lock (one poll
// and read) and address lock (the local address); open and stop take all three in that order.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpLayer.h"

#include <Poco/Logger.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class KnxNetIpSocketLayer : public KnxNetIpLayer
{
public:
    using Ptr = std::shared_ptr<KnxNetIpSocketLayer>;

    // Longest wait of one read for the socket to become readable.
    static constexpr long PollTimeoutMs = 100;

    KnxNetIpSocketLayer(KnxNetIpConnector& owner, const std::string& localHost, const std::string& serverHost,
                        unsigned short serverPort);

    // Replaces the protocol versions accepted in stream framing (initially { 0x10 }).
    void setSupportedVersions(const std::vector<unsigned char>& versions);
    const std::vector<unsigned char>& getSupportedVersions() const { return _supportedVersions; }

    // Under all three locks: openImpl (bind or connect). POCO Net exceptions propagate.
    void open();
    // Under all three locks: closeImpl.
    void stop() override;
    void onTerminated() override;
    // Notifies the packet as sent, dumps it ("KNXNet/IP tx: {}" at debug priority, keys left out),
    // then writes it; an empty frame is refused before anything is written. Errors are logged
    // ("Error in send: {}") and rethrown.
    void send(const std::vector<unsigned char>& bytes) override;
    // The owner's notifyRx, then the upper layer's onReceive.
    void onReceive(const connector::PacketPtr& packet) override;
    // Under the receive lock: one readImpl; whether anything was read. A failed read throws (the
    // connector logs it once, with the end of the connection it means).
    bool receive(std::vector<connector::PacketPtr>& packets);
    // True once the server ended the stream in order (TCP): the connection is over, without a fault.
    bool hasEnded() const { return _ended.load(); }

    // The port of the socket's local address (under the address lock).
    virtual unsigned short localPort() = 0;

    const std::string& getLocalHost() const { return _localHost; }
    const std::string& getServerHost() const { return _serverHost; }
    unsigned short getServerPort() const { return _serverPort; }

protected:
    virtual void openImpl() = 0;
    virtual void closeImpl() = 0;
    virtual void writeImpl(const std::vector<unsigned char>& bytes) = 0;
    // Appends the frames of one read; false when nothing was read.
    virtual bool readImpl(std::vector<connector::PacketPtr>& packets) = 0;

    std::mutex& addressLock() { return _addressLock; }
    // The server's end of the stream, seen by readImpl; open clears it.
    void markEnded() { _ended.store(true); }
    // "KNXNet/IP rx: {}" at debug priority, the keys of authorize and key-write telegrams left out.
    void logReceived(const unsigned char* data, std::size_t length) const;
    // The warning for a datagram of the server that was longer than the longest frame.
    void logTooLong(std::size_t longest) const;

private:
    std::string _localHost;
    std::string _serverHost;
    unsigned short _serverPort;
    std::vector<unsigned char> _supportedVersions{0x10};
    std::mutex _sendLock;
    std::mutex _receiveLock;
    std::mutex _addressLock;
    std::atomic<bool> _ended{false};
    Poco::Logger& _logger;
};

}  // namespace vormek::access
