#include "kernel/tl/ConnectionTimer.h"

#include <Poco/Logger.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vormek::kernel {

namespace {

using Clock = std::chrono::steady_clock;

// The deadlines of the timers of one factory and the loop that watches them.
class Deadlines
{
public:
    struct Slot
    {
        explicit Slot(std::function<void()> function)
            : onExpiry(std::move(function))
        {
        }
        const std::function<void()> onExpiry;
        std::optional<Clock::time_point> due;
        // Set when it fires, cleared when it is armed or disarmed.
        bool expired = false;
    };

    void add(Slot& slot)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _slots.push_back(&slot);
    }

    void remove(Slot& slot)
    {
        std::unique_lock<std::mutex> guard(_mutex);
        disarm(slot, guard);
        _slots.erase(std::find(_slots.begin(), _slots.end(), &slot));
    }

    void arm(Slot& slot, long intervalMs)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        slot.due = Clock::now() + std::chrono::milliseconds(intervalMs);
        slot.expired = false;
        // A loop asleep until a later time (or for good) looks again; one that is awake (or wakes
        // earlier anyway) finds the new deadline when it looks next.
        if (*slot.due < _sleepingUntil)
            _changed.notify_one();
    }

    void disarm(Slot& slot)
    {
        std::unique_lock<std::mutex> guard(_mutex);
        disarm(slot, guard);
    }

    bool hasExpired(const Slot& slot)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return slot.expired;
    }

    void quit()
    {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _quit = true;
        }
        _changed.notify_all();
    }

    // Sleeps until the earliest deadline and runs the expiries that are due, until quit.
    void loop()
    {
        std::unique_lock<std::mutex> guard(_mutex);
        _loopThread = std::this_thread::get_id();
        while (!_quit) {
            const Clock::time_point now = Clock::now();
            Slot* dueSlot = nullptr;
            std::optional<Clock::time_point> earliest;
            for (Slot* slot : _slots) {
                if (!slot->due)
                    continue;
                if (*slot->due <= now) {
                    dueSlot = slot;
                    break;
                }
                if (!earliest || *slot->due < *earliest)
                    earliest = slot->due;
            }
            if (dueSlot) {
                fire(*dueSlot, guard);
                continue;
            }
            _sleepingUntil = earliest.value_or(Clock::time_point::max());
            if (earliest)
                _changed.wait_until(guard, *earliest);
            else
                _changed.wait(guard);
            _sleepingUntil = Clock::time_point::min();
        }
    }

private:
    void disarm(Slot& slot, std::unique_lock<std::mutex>& guard)
    {
        slot.due.reset();
        slot.expired = false;
        if (std::this_thread::get_id() != _loopThread)
            _expired.wait(guard, [this, &slot] { return _firing != &slot; });
    }

    void fire(Slot& slot, std::unique_lock<std::mutex>& guard)
    {
        slot.due.reset();
        slot.expired = true;
        _firing = &slot;
        guard.unlock();
        try {
            slot.onExpiry();
        } catch (const std::exception& e) {
            Poco::Logger::get("knx.kernel.TransportLayer").error(std::string("Time-out handling failed: ") + e.what());
        }
        // The expiry may have destroyed its own timer (on this thread nothing waits for it): the
        // slot is not touched again.
        guard.lock();
        _firing = nullptr;
        _expired.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::condition_variable _expired;
    std::vector<Slot*> _slots;
    // The slot whose expiry runs now, if any.
    const Slot* _firing = nullptr;
    // While the loop sleeps: the time it wakes at (max: not before a change); min while awake.
    Clock::time_point _sleepingUntil = Clock::time_point::min();
    bool _quit = false;
    std::thread::id _loopThread;
};

// The thread of one factory's timers; it ends when the factory and its last timer have gone.
class TimerThread
{
public:
    TimerThread()
        : _thread([deadlines = _deadlines] { deadlines->loop(); })
    {
    }

    ~TimerThread()
    {
        _deadlines->quit();
        // The loop keeps its deadlines; on its own thread (an expiry that let go of the last
        // timer) it ends by itself once the expiry has returned.
        if (_thread.get_id() == std::this_thread::get_id())
            _thread.detach();
        else
            _thread.join();
    }

    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    Deadlines& deadlines() { return *_deadlines; }

private:
    const std::shared_ptr<Deadlines> _deadlines = std::make_shared<Deadlines>();
    std::thread _thread;
};

class ThreadConnectionTimer : public ConnectionTimer
{
public:
    ThreadConnectionTimer(std::shared_ptr<TimerThread> thread, long intervalMs, std::function<void()> onExpiry)
        : _thread(std::move(thread))
        , _intervalMs(intervalMs)
        , _slot(std::move(onExpiry))
    {
        _thread->deadlines().add(_slot);
    }

    ~ThreadConnectionTimer() override { _thread->deadlines().remove(_slot); }

    void restart() override { _thread->deadlines().arm(_slot, _intervalMs); }
    void stop() override { _thread->deadlines().disarm(_slot); }
    bool hasExpired() const override { return _thread->deadlines().hasExpired(_slot); }

private:
    const std::shared_ptr<TimerThread> _thread;
    const long _intervalMs;
    Deadlines::Slot _slot;
};

}  // namespace

ConnectionTimerFactory makeConnectionTimers()
{
    auto thread = std::make_shared<TimerThread>();
    return [thread](long intervalMs, std::function<void()> onExpiry) -> std::unique_ptr<ConnectionTimer> {
        return std::make_unique<ThreadConnectionTimer>(thread, intervalMs, std::move(onExpiry));
    };
}

}  // namespace vormek::kernel
