// Probes for the tests of ports, port stacks and local device management: the capture of what one
// named logger writes (LogCapture), and a recorder of a connector's events and packets, which its
// notification thread delivers. Every wait is bounded by ProbePatience, so a fault shows as a
// failed expectation, not a hang. To check that something did NOT happen, call settle() first: it
// waits until every notification reported before it has been delivered.
#pragma once

#include "connector/Connector.h"
#include "support/LogCapture.h"
#include "support/ProbePatience.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace talvo::test {

class ConnectorProbe
{
public:
    // Event code used by settle(); no connector of the system raises it.
    static constexpr unsigned long SettleEvent = 0xFFFF0000UL;

    explicit ConnectorProbe(vormek::connector::Connector& connector);
    ConnectorProbe(const ConnectorProbe&) = delete;
    ConnectorProbe& operator=(const ConnectorProbe&) = delete;
    ~ConnectorProbe();

    // The events delivered so far, settle markers left out.
    std::vector<unsigned long> events() const;
    int countEvent(unsigned long code) const;
    bool waitForEvent(unsigned long code, int n = 1) const;
    // Packets delivered with their direction (0 received, 1 sent).
    std::vector<std::pair<vormek::connector::PacketPtr, int>> packets() const;
    int countPackets(int direction) const;
    bool waitForPackets(int direction, int n) const;
    // Packets delivered with exactly these bytes, in either direction.
    int countPackets(const std::vector<unsigned char>& bytes) const;
    bool waitForPackets(const std::vector<unsigned char>& bytes, int n = 1) const;
    // Waits until everything the connector reported before this call has been delivered.
    bool settle();

private:
    // Shared with the slots, so a slot still running on the notification thread while the probe
    // goes keeps what it writes to alive.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<unsigned long> events;
        std::vector<std::pair<vormek::connector::PacketPtr, int>> packets;
        int settled = 0;
    };

    bool waitUntil(const std::function<bool(const State&)>& predicate) const;

    vormek::connector::Connector& _connector;
    std::shared_ptr<State> _state;
    std::vector<boost::signals2::connection> _connections;
};

}  // namespace talvo::test
