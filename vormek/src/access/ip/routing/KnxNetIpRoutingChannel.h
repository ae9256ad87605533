// KnxNetIpRoutingChannel: one UDP multicast socket of a routing port. It joins one KNXnet/IP routing
// group on one local interface, receives every datagram sent to that group on UDP port 3671 and
// hands it up as a KnxNetIpPacket, and sends frames to the group. A send returns only once the
// frame came back through multicast loopback (the routing port turns that into the telegram's
// L_Data.con), or fails with LDataConfirmTimeoutException after the echo time-out (5 s).
//
// The socket receives only the datagrams of its own group (IP_MULTICAST_ALL off, address reuse
// without port reuse) arriving on its own interface; datagrams longer than 300 bytes are no KNXnet/IP routing frame and are dropped
// whole. A channel marked systemBroadcastOnly (the routing port's second channel on 224.0.23.12)
// passes up ROUTING_SYSTEM_BROADCAST frames only.
//
// Threads: rxImpl runs on the queue connector's receive worker ("QueueConnector Rx", 100 ms polls);
// txImpl on the sender's thread, one send at a time. They meet only in the echo state, which one
// lock guards. Received packets and events leave on the connector's notification thread. A socket
// error while receiving ends the receive worker and is reported as event 5 (terminated); only a new
// open restarts reception.
#pragma once

#include "connector/QueueConnector.h"

#include <Poco/Event.h>
#include <Poco/Net/MulticastSocket.h>

#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class KnxNetIpRoutingChannel : public connector::QueueConnector
{
public:
    static constexpr unsigned short RoutingPort = 3671;
    static constexpr std::size_t MaxDatagramSize = 300;
    static constexpr long DefaultEchoTimeoutMs = 5000;
    static constexpr unsigned long TerminatedEvent = 5;

    // The group and interface as dotted IPv4 text.
    KnxNetIpRoutingChannel(std::string multicastAddress, std::string interfaceAddress, unsigned int timeToLive);
    // Closes the channel.
    ~KnxNetIpRoutingChannel() override;

    void setSystemBroadcastOnly(bool only) { _systemBroadcastOnly = only; }
    bool isSystemBroadcastOnly() const { return _systemBroadcastOnly; }
    // How long a send waits for its echo (set before use).
    void setEchoTimeout(long milliseconds) { _echoTimeoutMs = milliseconds; }

protected:
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() override;
    // Sends the packet's bytes (a KNXnet/IP frame) and waits for their echo.
    void txImpl(connector::PacketPtr packet) override;
    void rxImpl() override;

private:
    void closeSocket();
    // Consumes the datagram when it is the echo of the send in progress.
    bool takeEcho(const std::vector<unsigned char>& datagram, const Poco::Net::IPAddress& sender);

    Poco::Net::MulticastSocket _socket;
    bool _socketOpen = false;
    const std::string _multicastAddress;
    const std::string _interfaceAddress;
    const unsigned int _timeToLive;
    bool _systemBroadcastOnly = false;
    long _echoTimeoutMs = DefaultEchoTimeoutMs;

    Poco::Event _echoEvent{Poco::Event::EVENT_AUTORESET};
    std::mutex _echoLock;
    bool _awaitingEcho = false;
    std::vector<unsigned char> _lastSentFrame;
};

}  // namespace vormek::access
