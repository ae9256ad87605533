// KnxNetIpTransportLayer: the layer above a connector's socket layer. It runs the request/response
// exchanges of the connection (send, then wait on a scoped receive queue of the connector, with a
// bounded number of attempts), keeps the send sequence counter of the data requests and, over
// UDP, waits for the acknowledge of each. It hands every received frame to the connector's
// dispatcher and reports a failed receive path to the connector.
//
// UdpTransportLayer repeats exchanges (two repetitions when allowed) and acknowledges data;
// TcpTransportLayer sends every exchange once and never waits for data acknowledges.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpLayer.h"

#include <Poco/Logger.h>

#include <atomic>
#include <functional>

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}
namespace vormek::frame::knxnetip {
class KnxNetIpFrame;
}
namespace vormek::knx {
class AbstractFormatter;
}

namespace vormek::access {

class KnxNetIpTransportLayer : public KnxNetIpLayer
{
public:
    using Ptr = std::shared_ptr<KnxNetIpTransportLayer>;

    explicit KnxNetIpTransportLayer(KnxNetIpConnector& owner);

    void stop() override;
    // The lower layer's send.
    void send(const std::vector<unsigned char>& bytes) override;
    // The owner's onRcvdKnxNetIpFrame.
    void onReceive(const connector::PacketPtr& packet) override;
    // Stops the owner's heartbeat, then events 5 (terminated) and 4 (closed).
    void onTerminated() override;

    // Sends and waits for a frame of the service type; the result frame gets its bytes.
    virtual void sendAndWaitFrame(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                  frame::knxnetip::KnxNetIpFrame& result, unsigned short expectedServiceType,
                                  unsigned int timeoutMs) = 0;
    // Sends and waits for a KnxNetIpPacket that the formatter reads as valid; the formatter then
    // holds the response. NoResponseLocalDeviceException (0x1009) after the last attempt.
    virtual connector::PacketPtr sendAndWait(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                             knx::AbstractFormatter& formatter, unsigned int timeoutMs) = 0;
    // Sends one data request (built with getSequenceCounter) on the channel.
    virtual void sendData(const std::vector<unsigned char>& bytes, unsigned char channelId) = 0;

    unsigned char getSequenceCounter() const { return _sequenceCounter.load(); }

protected:
    // Up to repetitions + 1 attempts, each with its own scoped queue and wait; none once the owner
    // abandoned its exchanges (NoResponseLocalDeviceException). `sendings`, when given, is how often
    // the bytes went out before the response came.
    connector::PacketPtr exchange(int repetitions, const std::vector<unsigned char>& bytes,
                                  knx::AbstractFormatter& formatter, unsigned int timeoutMs,
                                  int* sendings = nullptr);
    void exchangeFrame(int repetitions, const std::vector<unsigned char>& bytes,
                       frame::knxnetip::KnxNetIpFrame& result, unsigned short expectedServiceType,
                       unsigned int timeoutMs);

    void resetSequenceCounter() { _sequenceCounter.store(0); }
    void advanceSequenceCounter() { _sequenceCounter.fetch_add(1); }

private:
    template <typename Wait>
    connector::PacketPtr attempts(int repetitions, const std::vector<unsigned char>& bytes, const Wait& wait,
                                  int* sendings = nullptr);

    std::atomic<unsigned char> _sequenceCounter{0};
    Poco::Logger& _logger;
};

class UdpTransportLayer : public KnxNetIpTransportLayer
{
public:
    using KnxNetIpTransportLayer::KnxNetIpTransportLayer;

    // Two repetitions when allowed; a successful exchange without them resets the send counter.
    void sendAndWaitFrame(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                          frame::knxnetip::KnxNetIpFrame& result, unsigned short expectedServiceType,
                          unsigned int timeoutMs) override;
    connector::PacketPtr sendAndWait(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                     knx::AbstractFormatter& formatter, unsigned int timeoutMs) override;
    // Waits (two repetitions) for the acknowledge of the channel and the current counter; status 0
    // passes, every other status is the server's refusal. Status 0 and 0x27 (the server cannot
    // reach its KNX subnet, the connection stands) advance the counter (modulo 256). A refusal of
    // the first sending is thrown as its status exception (throwKnxNetIpStatusException): nothing
    // of the request was taken. A refusal that comes after a repetition is a
    // RefusedRepetitionException around it: the unacknowledged sending before may have been taken.
    void sendData(const std::vector<unsigned char>& bytes, unsigned char channelId) override;
};

class TcpTransportLayer : public KnxNetIpTransportLayer
{
public:
    using KnxNetIpTransportLayer::KnxNetIpTransportLayer;

    // One attempt; the counter stays 0.
    void sendAndWaitFrame(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                          frame::knxnetip::KnxNetIpFrame& result, unsigned short expectedServiceType,
                          unsigned int timeoutMs) override;
    connector::PacketPtr sendAndWait(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                     knx::AbstractFormatter& formatter, unsigned int timeoutMs) override;
    // Sends only.
    void sendData(const std::vector<unsigned char>& bytes, unsigned char channelId) override;
};

// Tells a wait to give up early (the connector is closing); looked at before the wait and each
// time the queue's owner wakes it (QueueConnector::wakeScopedQueues).
using GiveUp = std::function<bool()>;

// The first queued KnxNetIpPacket that the formatter reads as valid; Poco::TimeoutException when
// none came within the time-out or giveUp said so.
connector::PacketPtr waitForKnxNetIpPacket(connector::ScopedQueueConnectorRxQueue& queue,
                                           knx::AbstractFormatter& formatter, unsigned int timeoutMs,
                                           const GiveUp& giveUp = {});
// The first queued valid KNXnet/IP frame of the service type (any channel) is copied into the
// result; Poco::TimeoutException when none came within the time-out or giveUp said so.
void waitForServiceType(connector::ScopedQueueConnectorRxQueue& queue, unsigned short serviceType,
                        frame::knxnetip::KnxNetIpFrame& result, unsigned int timeoutMs,
                        const GiveUp& giveUp = {});

}  // namespace vormek::access
