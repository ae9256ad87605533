/*
 * Records what a connector reports, so tests can count and wait for it. The constructor connects
 * two slots, one to the connector's event signal and one to its packet signal; each appends to the
 * State under its mutex and wakes every waiter on `changed`. The count methods read State under
 * the same lock. The wait methods go through `waitUntil`, which is bounded by `ProbePatience`.
 * `settle()` sends its own marker through the connector and waits until the counter for that
 * marker passes the value it had before the call.
 */
#include "support/PortProbes.h"

#include <algorithm>

namespace talvo::test {

namespace {

// The caller holds the State mutex.
int countDirection(const std::vector<std::pair<vormek::connector::PacketPtr, int>>& packets, int direction)
{
    return static_cast<int>(
        std::count_if(packets.begin(), packets.end(), [&](const auto& entry) { return entry.second == direction; }));
}

// A packet counts only when its whole buffer equals `bytes`, so a longer packet that starts with
// them does not count.
int countBytes(const std::vector<std::pair<vormek::connector::PacketPtr, int>>& packets,
               const std::vector<unsigned char>& bytes)
{
    return static_cast<int>(std::count_if(packets.begin(), packets.end(),
                                          [&](const auto& entry) { return entry.first->getBuffer() == bytes; }));
}

}  // namespace

ConnectorProbe::ConnectorProbe(vormek::connector::Connector& connector)
    : _connector(connector)
    , _state(std::make_shared<State>())
{
    // The slots capture this copy of the pointer, not `this`.
    auto state = _state;
    _connections.push_back(connector.getEventSignal().connect([state](unsigned long code) {
        std::lock_guard<std::mutex> guard(state->mutex);
        // Settle markers only raise the counter, so `events()` and `countEvent()` never see them.
        if (code == SettleEvent)
            ++state->settled;
        else
            state->events.push_back(code);
        state->changed.notify_all();
    }));
    _connections.push_back(
        connector.getPacketSignal().connect([state](vormek::connector::PacketPtr packet, int direction) {
            std::lock_guard<std::mutex> guard(state->mutex);
            state->packets.emplace_back(std::move(packet), direction);
            state->changed.notify_all();
        }));
}

ConnectorProbe::~ConnectorProbe()
{
    // After this, the connector calls neither slot again.
    for (auto& connection : _connections)
        connection.disconnect();
}

std::vector<unsigned long> ConnectorProbe::events() const
{
    std::lock_guard<std::mutex> guard(_state->mutex);
    // Returns a copy, so the caller reads it without the lock while the slots keep appending.
    return _state->events;
}

int ConnectorProbe::countEvent(unsigned long code) const
{
    std::lock_guard<std::mutex> guard(_state->mutex);
    return static_cast<int>(std::count(_state->events.begin(), _state->events.end(), code));
}

bool ConnectorProbe::waitForEvent(unsigned long code, int n) const
{
    // Counts every delivery so far, including those before the call: `waitForEvent(code, 2)` with
    // one already recorded needs one more.
    return waitUntil([&](const State& state) { return std::count(state.events.begin(), state.events.end(), code) >= n; });
}

std::vector<std::pair<vormek::connector::PacketPtr, int>> ConnectorProbe::packets() const
{
    std::lock_guard<std::mutex> guard(_state->mutex);
    return _state->packets;
}

int ConnectorProbe::countPackets(int direction) const
{
    std::lock_guard<std::mutex> guard(_state->mutex);
    return countDirection(_state->packets, direction);
}

bool ConnectorProbe::waitForPackets(int direction, int n) const
{
    return waitUntil([&](const State& state) { return countDirection(state.packets, direction) >= n; });
}

int ConnectorProbe::countPackets(const std::vector<unsigned char>& bytes) const
{
    std::lock_guard<std::mutex> guard(_state->mutex);
    return countBytes(_state->packets, bytes);
}

bool ConnectorProbe::waitForPackets(const std::vector<unsigned char>& bytes, int n) const
{
    return waitUntil([&](const State& state) { return countBytes(state.packets, bytes) >= n; });
}

bool ConnectorProbe::settle()
{
    int target = 0;
    {
        std::lock_guard<std::mutex> guard(_state->mutex);
        // Taken before the marker is sent, so the wait is for this call's marker. For example,
        // with 3 settled, the target is 4.
        target = _state->settled + 1;
    }
    _connector.notifyEvent(SettleEvent);
    return waitUntil([&](const State& state) { return state.settled >= target; });
}

bool ConnectorProbe::waitUntil(const std::function<bool(const State&)>& predicate) const
{
    std::unique_lock<std::mutex> guard(_state->mutex);
    // The predicate is checked before any wait, so a condition already met returns true at once.
    // It returns false only after `ProbePatience` passes without the predicate holding.
    return _state->changed.wait_for(guard, ProbePatience, [&] { return predicate(*_state); });
}

}  // namespace talvo::test
