// Watches a KNXnet/IP connector in the tests: its events and the telegrams (KnxPackets) it
// delivers, with waits on conditions instead of the clock. Also the short timings the tests give
// a connector, so that repetitions, heartbeats and idle closes come within milliseconds.
#pragma once

#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace talvo::test::knxnetip {

inline vormek::access::KnxNetIpTimings shortTimings()
{
    vormek::access::KnxNetIpTimings timings;
    timings.connectResponseMs = 1000;
    timings.disconnectResponseMs = 200;
    timings.connectionStateResponseMs = 200;
    timings.dataAckMs = 200;
    timings.featureResponseMs = 500;
    // No heartbeat unless a test asks for one.
    timings.heartbeatTickMs = 3600L * 1000;
    timings.heartbeatIntervalMs = 3600L * 1000;
    timings.quietIntervalMs = 3600L * 1000;
    timings.idleTimerMs = 150;
    timings.connectResponsePauseMs = 0;
    return timings;
}

// The connector delivers its events and packets on threads of its own, and a delivery that has
// begun goes on after the probe has disconnected: what the slots touch lives in a shared state
// that each slot keeps alive, never in the probe itself.
class KnxNetIpConnectorProbe
{
public:
    using Bytes = std::vector<unsigned char>;

    explicit KnxNetIpConnectorProbe(vormek::access::KnxNetIpConnector& connector)
    {
        _events = connector.getEventSignal().connect([state = _state](unsigned long code) {
            std::lock_guard lock(state->mutex);
            state->eventLog.push_back(code);
            state->changed.notify_all();
        });
        _packets = connector.getRxPacketSignal().connect([state = _state](vormek::connector::PacketPtr packet) {
            if (!vormek::access::toKnxPacket(packet, false))
                return;
            std::lock_guard lock(state->mutex);
            state->telegrams.push_back(packet->getBuffer());
            state->changed.notify_all();
        });
    }

    std::vector<unsigned long> events() const
    {
        std::lock_guard lock(_state->mutex);
        return _state->eventLog;
    }
    std::vector<Bytes> telegrams() const
    {
        std::lock_guard lock(_state->mutex);
        return _state->telegrams;
    }
    void clear()
    {
        std::lock_guard lock(_state->mutex);
        _state->eventLog.clear();
        _state->telegrams.clear();
    }
    // Waits until the events, in this order, follow one another in the log.
    bool waitForEvents(const std::vector<unsigned long>& sequence) const
    {
        std::unique_lock lock(_state->mutex);
        return _state->changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::search(_state->eventLog.begin(), _state->eventLog.end(), sequence.begin(), sequence.end())
                   != _state->eventLog.end();
        });
    }
    bool waitForTelegrams(std::size_t count) const
    {
        std::unique_lock lock(_state->mutex);
        return _state->changed.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return _state->telegrams.size() >= count; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<unsigned long> eventLog;
        std::vector<Bytes> telegrams;
    };

    std::shared_ptr<State> _state = std::make_shared<State>();
    boost::signals2::scoped_connection _events;
    boost::signals2::scoped_connection _packets;
};

}  // namespace talvo::test::knxnetip
