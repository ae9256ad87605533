// KnxNetIpRoutingChannel: one UDP multicast socket of a routing port. It joins one KNXnet/IP routing
// group on one local interface, receives every datagram sent to that group on UDP port 3671 and
// hands it up as a KnxNetIpPacket, and sends frames to the group. A send returns only once the
// frame came back through multicast loopback and its echo took its place among what the channel
// hands up, or fails with LDataConfirmTimeoutException after the echo time-out (5 s).
//
// The echo is not handed up as a packet: where it came in the stream of received datagrams, the
// delivery worker calls the echo listener (the routing port hands up the telegram's L_Data.con
// there), after every datagram received before the echo and before every one received after it,
// and then lets the send return. A send that ended without success (time-out, close) gets no call,
// not even from an echo that comes or is reached later; a send whose call began ends successfully
// once the call is over, whatever time-out or close came meanwhile. While the delivery worker
// itself sends or waits for its turn to send (a listener that sends synchronously, through this
// channel or through the routing port; DeliveryPause), it cannot get to an echo's place: meanwhile
// an echo's listener runs on its sender's thread as soon as the echo came, ahead of what still
// waits for delivery.
//
// The socket is bound to the group address and port 3671 and receives only the datagrams of its own
// group (IP_MULTICAST_ALL off, address reuse without port reuse) arriving on its own interface: the
// unicast datagrams of a KNXnet/IP server on the same host and port (a tunnelling server beside the
// program) never reach it. A datagram is taken whole up to the longest routing frame (a secured
// ROUTING_INDICATION around the longest cEMI message, LongestRoutingFrame); a longer one is no
// routing frame and is dropped whole and counted (DroppedFrameCounter). A channel marked
// systemBroadcastOnly (the routing port's second channel on 224.0.23.12) passes up
// ROUTING_SYSTEM_BROADCAST frames only.
//
// A busy or bursty group must not overflow the socket: the channel asks for a receive buffer of
// several megabytes (as far as the system allows), its receive worker drains the socket in
// batches of up to 64 datagrams per wake-up (DatagramBatch) and does nothing else with them than
// take its own echo out and hand the rest over, a batch at a time, to the channel's delivery
// worker (DatagramRelay).
//
// Threads: rxImpl runs on the queue connector's receive worker ("QueueConnector Rx"; each call
// reads for up to 100 ms, so a stop takes effect within that time); txImpl on the sender's thread,
// one send at a time. The sender, the receive worker and the delivery worker meet only in the echo
// state, which one lock guards. Received packets and the echo listener's calls leave on the
// delivery worker ("Routing Channel Delivery"): the channel's notification handler is the
// synchronous one, so its listeners (the routing port) run there, in the order the datagrams came.
// A socket error while receiving ends the receive worker and is reported as event 5 (terminated)
// from that worker; only a new open restarts reception. Closing ends a send that waits for its echo
// at once (PortOpenException), then stops both workers; datagrams not yet delivered are dropped.
#pragma once

#include "access/ip/details/KnxNetIpDatagram.h"
#include "access/ip/routing/DatagramBatch.h"
#include "access/ip/routing/DatagramRelay.h"
#include "access/ip/routing/DroppedFrameCounter.h"
#include "connector/QueueConnector.h"

#include <Poco/Net/MulticastSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class KnxNetIpRoutingChannel : public connector::QueueConnector
{
public:
    static constexpr unsigned short RoutingPort = 3671;
    static constexpr std::size_t MaxDatagramSize = LongestRoutingFrame;
    static constexpr long DefaultEchoTimeoutMs = 5000;
    static constexpr unsigned long TerminatedEvent = 5;
    // Asked for with SO_RCVBUFFORCE, else SO_RCVBUF (which the system caps at net.core.rmem_max).
    static constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

    // The group and interface as dotted IPv4 text.
    KnxNetIpRoutingChannel(std::string multicastAddress, std::string interfaceAddress, unsigned int timeToLive);
    // Closes the channel.
    ~KnxNetIpRoutingChannel() override;

    void setSystemBroadcastOnly(bool only) { _systemBroadcastOnly = only; }
    bool isSystemBroadcastOnly() const { return _systemBroadcastOnly; }
    // How long a send waits for its echo (set before use).
    void setEchoTimeout(long milliseconds) { _echoTimeoutMs = milliseconds; }
    // Called at the echo's place among the received datagrams while its send waits (set before use;
    // what it throws is logged and does not fail the send).
    void setEchoListener(std::function<void()> listener) { _echoListener = std::move(listener); }

    // Made by a sender for the time it sends or waits for its turn: when its thread is the delivery
    // worker of a channel, that channel's echoes are confirmed on their senders' threads meanwhile.
    class DeliveryPause
    {
    public:
        DeliveryPause();
        ~DeliveryPause();
        DeliveryPause(const DeliveryPause&) = delete;
        DeliveryPause& operator=(const DeliveryPause&) = delete;

    private:
        KnxNetIpRoutingChannel* _channel;
    };

protected:
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() override;
    // Sends the packet's bytes (a KNXnet/IP frame) and waits until their echo was reached;
    // PortOpenException when the channel is closed or closes meanwhile.
    void txImpl(connector::PacketPtr packet) override;
    // Reads the waiting datagrams (one batch) and passes up those that are not the echo.
    void rxImpl() override;

private:
    void enlargeReceiveBuffer();
    void closeSocket();
    // Receive worker: false when nothing came within the time-out.
    bool waitUntilReadable(std::chrono::milliseconds timeout);
    // Receive worker: datagram i of the batch.
    void onDatagram(std::size_t i);
    // Delivery worker.
    void deliver(std::vector<unsigned char> datagram);
    // Consumes the datagram when it is the echo of the send in progress and marks its place.
    bool takeEcho(const unsigned char* data, std::size_t size, std::uint32_t sender);
    // Sender: waits until the echo was reached, the time-out passed or the channel closes.
    void waitForEcho(std::unique_lock<std::mutex>& lock);
    // Delivery worker at the echo of the send with this number, or that send's own thread while the
    // delivery worker pauses: calls the echo listener and releases the sender, unless the send has
    // ended meanwhile or the other thread got there first.
    void echoReached(std::uint64_t send);
    void pauseDelivery(bool pause);

    Poco::Net::MulticastSocket _socket;
    std::atomic<bool> _socketOpen{false};
    const std::string _multicastAddress;
    const std::string _interfaceAddress;
    // The interface address in network byte order, set by open.
    std::uint32_t _interfaceIp = 0;
    const unsigned int _timeToLive;
    bool _systemBroadcastOnly = false;
    long _echoTimeoutMs = DefaultEchoTimeoutMs;
    DatagramBatch _batch{MaxDatagramSize};
    DroppedFrameCounter _oversized;

    // The way of a send's echo: sent, taken from the socket (its mark is in the relay), its
    // listener called, done. A send that ends without success goes back to Idle.
    enum class Echo { Idle, Awaited, Taken, Confirming, Confirmed };

    std::function<void()> _echoListener;
    // Held by a send from start to end; close takes it once it has ended the send's wait.
    std::mutex _sendLock;
    std::mutex _echoLock;
    std::condition_variable _echoChanged;
    Echo _echo = Echo::Idle;
    // Counts the sends; the relay's mark of an echo carries its send's number.
    std::uint64_t _sendNumber = 0;
    // The DeliveryPauses that the delivery worker is in.
    int _deliveryPauses = 0;
    bool _closing = false;
    std::vector<unsigned char> _lastSentFrame;
    // Last: it goes first, ending the delivery worker while everything it uses is still there.
    DatagramRelay _relay;
};

}  // namespace vormek::access
