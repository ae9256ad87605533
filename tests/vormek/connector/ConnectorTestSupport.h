// Probes for the connector tests: a recorder of a connector's events and packets, and a loopback
// transport that answers every sent packet on its receive worker. Every wait is bounded by
// ProbePatience, so a fault shows as a failed expectation, not a hung test.
#pragma once

#include "support/ProbePatience.h"

#include "connector/NotificationQueue.h"
#include "connector/QueueConnector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

// Everything a connector's signals emitted, with the emitting threads, in emission order.
class SignalRecorder
{
public:
    struct Event {
        unsigned long code;
        std::thread::id thread;
    };
    struct PacketReport {
        vormek::connector::PacketPtr packet;
        int direction;
        std::thread::id thread;
    };

    explicit SignalRecorder(vormek::connector::Connector& connector)
    {
        _connections.push_back(connector.getEventSignal().connect([this](unsigned long code) {
            record([&] { _events.push_back({code, std::this_thread::get_id()}); });
        }));
        _connections.push_back(connector.getPacketSignal().connect([this](vormek::connector::PacketPtr p, int d) {
            record([&] { _packets.push_back({p, d, std::this_thread::get_id()}); });
        }));
        _connections.push_back(connector.getRxPacketSignal().connect([this](vormek::connector::PacketPtr p) {
            record([&] { _rx.push_back(p); });
        }));
        _connections.push_back(connector.getTxPacketSignal().connect([this](vormek::connector::PacketPtr p) {
            record([&] { _tx.push_back(p); });
        }));
        _connections.push_back(connector.getQueueSizeSignal().connect([this](int now, int was) {
            record([&] { _queueSizes.push_back({now, was}); });
        }));
    }
    ~SignalRecorder()
    {
        for (auto& connection : _connections)
            connection.disconnect();
    }

    // Waits until the predicate over this recorder holds; false after the patience ran out. The
    // predicate runs with the recorder's (recursive) lock held and may use every reader.
    bool waitUntil(const std::function<bool(const SignalRecorder&)>& predicate) const
    {
        std::unique_lock<std::recursive_mutex> lock(_mutex);
        return _changed.wait_for(lock, ProbePatience, [&] { return predicate(*this); });
    }
    bool waitForEvent(unsigned long code) const
    {
        return waitUntil([code](const SignalRecorder& r) { return r.countEventLocked(code) > 0; });
    }
    bool waitForPackets(std::size_t count) const
    {
        return waitUntil([count](const SignalRecorder& r) { return r._packets.size() >= count; });
    }

    std::vector<unsigned long> eventCodes() const
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        std::vector<unsigned long> codes;
        for (const auto& event : _events)
            codes.push_back(event.code);
        return codes;
    }
    // The event codes without the property-change events (12).
    std::vector<unsigned long> stateEvents() const
    {
        auto codes = eventCodes();
        codes.erase(std::remove(codes.begin(), codes.end(), 12ul), codes.end());
        return codes;
    }
    std::size_t countEvent(unsigned long code) const
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return countEventLocked(code);
    }
    std::vector<Event> events() const { return copy(_events); }
    std::vector<PacketReport> packets() const { return copy(_packets); }
    std::vector<vormek::connector::PacketPtr> rx() const { return copy(_rx); }
    std::vector<vormek::connector::PacketPtr> tx() const { return copy(_tx); }
    std::vector<std::pair<int, int>> queueSizes() const { return copy(_queueSizes); }

private:
    template <typename F>
    void record(F&& f)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(_mutex);
            f();
        }
        _changed.notify_all();
    }
    template <typename T>
    std::vector<T> copy(const std::vector<T>& items) const
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return items;
    }
    std::size_t countEventLocked(unsigned long code) const
    {
        return std::count_if(_events.begin(), _events.end(), [code](const Event& e) { return e.code == code; });
    }

    mutable std::recursive_mutex _mutex;
    mutable std::condition_variable_any _changed;
    std::vector<Event> _events;
    std::vector<PacketReport> _packets;
    std::vector<vormek::connector::PacketPtr> _rx;
    std::vector<vormek::connector::PacketPtr> _tx;
    std::vector<std::pair<int, int>> _queueSizes;
    std::vector<boost::signals2::connection> _connections;
};

// A transport whose wire loops back: txImpl puts the packet on the wire, and the receive worker
// (started on open) reads it back and reports it as received.
class LoopbackTransport : public vormek::connector::QueueConnector
{
public:
    ~LoopbackTransport() override
    {
        stopRx();
        close();
    }

    std::string getDescription() const override { return "Loopback"; }

    std::thread::id lastTxThread() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastTxThread;
    }
    std::thread::id lastRxThread() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastRxThread;
    }

    // Hooks run inside txImpl and rxImpl (before the packet goes on), for lock probes.
    std::function<void()> onTx;
    std::function<void()> onRx;

protected:
    // Like a real port, opening publishes state (under the open/close lock) and starts reading.
    void openImpl() override
    {
        setProperty("loopback.opened", ++_opens);
        startRx(0);
    }

    void txImpl(vormek::connector::PacketPtr packet) override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _lastTxThread = std::this_thread::get_id();
        }
        if (onTx)
            onTx();
        _wire.push(std::make_shared<vormek::connector::PacketNotification>(packet, 1));
    }

    void rxImpl() override
    {
        auto notification = _wire.pop(20);
        if (!notification)
            return;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _lastRxThread = std::this_thread::get_id();
        }
        if (onRx)
            onRx();
        notifyRx(notification->getPacket());
    }

private:
    mutable std::mutex _mutex;
    std::thread::id _lastTxThread;
    std::thread::id _lastRxThread;
    unsigned int _opens = 0;
    vormek::connector::NotificationQueue _wire;
};

}  // namespace talvo::test
