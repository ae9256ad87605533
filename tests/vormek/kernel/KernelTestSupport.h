// Stand-ins of the kernel tests: cEMI telegram builders, a bottom layer that records what goes down
// (and can answer like a bus), manual connection timers that a test fires itself, a turnstile that
// notes and holds the threads passing a layer or a port, and a drain of a scoped receive queue.
#pragma once

#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "connector/QueueConnector.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolStack.h"
#include "kernel/tl/ConnectionTimer.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"

#include <Poco/Exception.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test::kernel {

using Bytes = std::vector<unsigned char>;
using vormek::kernel::ProtocolPacket;

inline constexpr unsigned short Device = 0x1105;
inline constexpr unsigned short Own = 0x0001;

// A cEMI L_Data telegram of the kind; for indications the device is the source, otherwise the
// destination. Data TPDUs carry A_DeviceDescriptor_Read.
inline Bytes telegram(unsigned char messageCode, vormek::knx::TpduType tpdu, unsigned char sequence = 0,
                      bool confirmError = false, unsigned short partner = Device)
{
    vormek::knx::cemi::L_Data frame;
    frame.setDefaults();
    frame.setMessageCode(messageCode);
    if (messageCode == 0x29) {
        frame.setSourceAddress(partner);
        frame.setDestinationAddress(Own);
    } else {
        frame.setDestinationAddress(partner);
    }
    switch (tpdu) {
    case vormek::knx::T_Data_Individual: vormek::knx::setT_Data_Individual(frame); frame.setApci(0x300); break;
    case vormek::knx::T_Data_Connected: vormek::knx::setT_Data_Connected(frame); frame.setApci(0x300); break;
    case vormek::knx::T_Connect: vormek::knx::setT_Connect(frame); break;
    case vormek::knx::T_Disconnect: vormek::knx::setT_Disconnect(frame); break;
    case vormek::knx::T_ACK: vormek::knx::setT_Ack(frame); break;
    case vormek::knx::T_NAK: vormek::knx::setT_Nak(frame); break;
    default: break;
    }
    if (tpdu == vormek::knx::T_Data_Connected || tpdu == vormek::knx::T_ACK || tpdu == vormek::knx::T_NAK)
        frame.setSequenceNumber(sequence);
    frame.setConfirm(confirmError ? 1 : 0);
    Bytes bytes;
    frame.encode(bytes);
    return bytes;
}

// "req T_ACK", "ind T_Disconnect!" (confirm flag set), "con T_Data_Connected"...
inline std::string describe(const Bytes& bytes)
{
    vormek::knx::cemi::L_Data frame;
    try {
        frame.decode(bytes);
    } catch (const Poco::Exception&) {
        return "undecodable";
    }
    static const char* const kinds[] = {"?", "T_Data_Broadcast", "T_Data_Group", "T_Data_Individual",
                                        "T_Data_Connected", "T_Connect", "T_Disconnect", "T_ACK", "T_NAK"};
    const unsigned char code = frame.getMessageCode();
    std::string text = code == 0x11 ? "req " : code == 0x29 ? "ind " : code == 0x2E ? "con " : "other ";
    text += kinds[vormek::knx::getTpduType(frame)];
    if (frame.getConfirm() != 0)
        text += "!";
    return text;
}

inline unsigned char sequenceOf(const Bytes& bytes)
{
    vormek::knx::cemi::L_Data frame;
    frame.decode(bytes);
    return frame.getSequenceNumber();
}

inline ProtocolPacket::Ptr protocolPacket(const Bytes& bytes, int direction)
{
    auto packet = std::make_shared<ProtocolPacket>(0, 0, direction);
    packet->setKnxPacket(std::make_shared<vormek::access::KnxPacket>(bytes));
    return packet;
}

// The bottom layer: records every telegram sent down; an optional answer runs on the worker.
class BusLayer : public vormek::kernel::ProtocolLayer
{
public:
    using Answer = std::function<void(const Bytes& sent, vormek::kernel::ProtocolStack& stack)>;

    BusLayer()
        : ProtocolLayer("Bus")
    {
    }

    void start() override {}
    void stop() override {}
    void handleTx(const ProtocolPacket::Ptr& packet) override
    {
        if (packet->isInternal())
            return;
        const Bytes bytes = packet->getKnxPacket()->getBuffer();
        Answer answer;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _sent.push_back(bytes);
            answer = _answer;
        }
        _changed.notify_all();
        if (answer)
            answer(bytes, getProtocolStack());
    }
    void handleRx(const ProtocolPacket::Ptr&) override {}

    void setAnswer(Answer answer)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _answer = std::move(answer);
    }
    std::vector<Bytes> sent() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _sent;
    }
    std::vector<std::string> takeSent()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        std::vector<std::string> kinds;
        for (const auto& bytes : _sent)
            kinds.push_back(describe(bytes));
        _sent.clear();
        return kinds;
    }
    // Waits (bounded) until n telegrams have been sent in all.
    bool waitForSent(std::size_t n) const
    {
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, std::chrono::seconds(20), [&] { return _sent.size() >= n; });
    }

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Bytes> _sent;
    Answer _answer;
};

// Connection timers that only run when a test fires them.
class ManualTimers
{
public:
    struct Entry
    {
        long intervalMs = 0;
        std::function<void()> onExpiry;
        bool running = false;
        bool expired = false;
        bool alive = true;
    };

    vormek::kernel::ConnectionTimerFactory factory()
    {
        return [this](long intervalMs, std::function<void()> onExpiry) {
            auto entry = std::make_shared<Entry>();
            entry->intervalMs = intervalMs;
            entry->onExpiry = std::move(onExpiry);
            std::lock_guard<std::mutex> guard(_mutex);
            _entries.push_back(entry);
            return std::unique_ptr<vormek::kernel::ConnectionTimer>(new Timer(*this, entry));
        };
    }

    // Of the newest live timer with the interval.
    bool isRunning(long intervalMs)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto entry = newest(intervalMs);
        return entry && entry->running;
    }
    // Expires the newest live timer with the interval once it runs (the worker may still be on
    // its way to starting it); false when it does not start.
    bool fire(long intervalMs)
    {
        std::function<void()> onExpiry;
        {
            std::unique_lock<std::mutex> guard(_mutex);
            std::shared_ptr<Entry> entry;
            const bool started = _changed.wait_for(guard, std::chrono::seconds(20), [&] {
                entry = newest(intervalMs);
                return entry && entry->running;
            });
            if (!started)
                return false;
            entry->running = false;
            entry->expired = true;
            onExpiry = entry->onExpiry;
        }
        onExpiry();
        return true;
    }
    // Expires the newest live timer with the interval without posting its event (a test that
    // dispatches the event itself); false when there is none.
    bool expire(long intervalMs)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto entry = newest(intervalMs);
        if (!entry)
            return false;
        entry->running = false;
        entry->expired = true;
        return true;
    }

private:
    class Timer : public vormek::kernel::ConnectionTimer
    {
    public:
        Timer(ManualTimers& owner, std::shared_ptr<Entry> entry)
            : _owner(owner)
            , _entry(std::move(entry))
        {
        }
        ~Timer() override { set([](Entry& e) { e.running = false; e.alive = false; }); }
        void restart() override { set([](Entry& e) { e.running = true; e.expired = false; }); }
        void stop() override { set([](Entry& e) { e.running = false; e.expired = false; }); }
        bool hasExpired() const override
        {
            std::lock_guard<std::mutex> guard(_owner._mutex);
            return _entry->expired;
        }

    private:
        void set(const std::function<void(Entry&)>& change)
        {
            {
                std::lock_guard<std::mutex> guard(_owner._mutex);
                change(*_entry);
            }
            _owner._changed.notify_all();
        }
        ManualTimers& _owner;
        std::shared_ptr<Entry> _entry;
    };

    std::shared_ptr<Entry> newest(long intervalMs)
    {
        for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
            if ((*it)->alive && (*it)->intervalMs == intervalMs)
                return *it;
        return nullptr;
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::shared_ptr<Entry>> _entries;
};

// A KNX port without interface: what it is asked to send is recorded and, when `confirming`,
// answered with its positive L_Data.con through the port's receive path.
class FakePort : public vormek::access::KnxPort
{
public:
    bool confirming = false;
    // Every send is refused as by a closed port.
    bool refusing = false;
    // Each send waits for the telegram's L_Data.con as a real port's does (waitConfirm); onSend or
    // the test delivers it.
    bool awaitingConfirm = false;
    // Called with each telegram sent, before it is confirmed; what it throws fails the send.
    std::function<void(const Bytes& sent)> onSend;
    // Called each time a confirmation wait ended without its confirmation and asks whether the
    // link still stands (it does).
    std::function<void()> onLinkCheck;

    // A telegram as the interface reports it.
    void deliver(const Bytes& bytes) { notifyRx(std::make_shared<vormek::access::KnxPacket>(bytes)); }

    std::vector<Bytes> sent() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _sent;
    }

protected:
    unsigned int readSupportedProtocolsImpl() override { return 4; }
    void writeProtocolImpl(unsigned int) override {}
    unsigned int readProtocolImpl() override { return 4; }
    unsigned int readSupportedLayersImpl() override { return 1; }
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        if (refusing)
            throw vormek::access::PortOpenException();
        // Registered before the telegram goes out, as a real port's is.
        std::optional<vormek::connector::ScopedQueueConnectorRxQueue> queue;
        if (awaitingConfirm)
            queue.emplace(*this);
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _sent.push_back(packet->getBuffer());
        }
        if (onSend)
            onSend(packet->getBuffer());
        if (confirming) {
            vormek::knx::cemi::L_Data frame;
            frame.decode(packet->getBuffer());
            frame.setMessageCode(0x2E);
            Bytes confirmation;
            frame.encode(confirmation);
            notifyRx(std::make_shared<vormek::access::KnxPacket>(confirmation));
        }
        if (queue)
            waitConfirm(*queue, packet);
    }
    bool isLinkUp() override
    {
        if (onLinkCheck)
            onLinkCheck();
        return true;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Bytes> _sent;
};

// Notes what passes it and on which thread; while it is held, a pass that may wait blocks until it
// is released.
class Turnstile
{
public:
    void hold(bool on)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _holding = on;
        _changed.notify_all();
    }
    // Notes the entry, then, when `wait` is set, waits while held.
    void pass(std::string entry, bool wait)
    {
        std::unique_lock<std::mutex> guard(_mutex);
        _entries.push_back(std::move(entry));
        _threads.push_back(std::this_thread::get_id());
        _changed.notify_all();
        if (wait)
            _changed.wait(guard, [this] { return !_holding; });
    }
    // Waits (bounded) until n entries have been noted in all.
    bool waitForEntries(std::size_t count) const
    {
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, std::chrono::seconds(20), [&] { return _entries.size() >= count; });
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _entries;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _threads;
    }
    // The thread of the latest entry that begins with the prefix (none: a default id).
    std::thread::id threadOf(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        for (std::size_t i = _entries.size(); i > 0; --i) {
            if (_entries[i - 1].rfind(prefix, 0) == 0)
                return _threads[i - 1];
        }
        return {};
    }

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _holding = false;
    std::vector<std::string> _entries;
    std::vector<std::thread::id> _threads;
};

// Everything the queue holds now, described.
inline std::vector<std::string> drain(vormek::connector::ScopedQueueConnectorRxQueue& queue)
{
    std::vector<std::string> kinds;
    for (;;) {
        try {
            kinds.push_back(describe(queue.receive(0)->getBuffer()));
        } catch (const Poco::TimeoutException&) {
            return kinds;
        }
    }
}

}  // namespace talvo::test::kernel
