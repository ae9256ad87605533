/*
 * Wraps a Poco::Timer so its callback can stop or drop the timer that is running it. onTick
 * records the thread that runs the callback, and inCallback compares it with the caller's thread.
 * From that thread, restart(0) only ends further ticks without waiting. From any other thread,
 * stop waits for a running callback, with _lock keeping start and stop from overlapping.
 */
#include "access/ip/tunneling/details/StoppableTimer.h"

#include "connector/CallbackThread.h"

#include <Poco/Exception.h>

namespace vormek::access {

StoppableTimer::~StoppableTimer()
{
    // Stopping with a wait from the callback's own thread would wait for the callback that is
    // running it.
    if (inCallback())
        _timer.restart(0);
    else
        stop();
}

void StoppableTimer::start(long startDelayMs, long periodMs, std::function<void()> callback)
{
    // The timer cannot be stopped with a wait and started again from its own callback.
    if (inCallback())
        throw Poco::IllegalStateException("A connection timer cannot restart itself");
    std::lock_guard lock(_lock);
    // A timer that is already running is stopped first, so the callback and intervals are never
    // changed while it ticks.
    _timer.stop();
    _callback = std::move(callback);
    _timer.setStartInterval(startDelayMs);
    _timer.setPeriodicInterval(periodMs);
    connector::startTimer(_timer, Poco::TimerCallback<StoppableTimer>(*this, &StoppableTimer::onTick));
}

void StoppableTimer::stop()
{
    if (inCallback()) {
        _timer.restart(0);
        return;
    }
    std::lock_guard lock(_lock);
    _timer.stop();
}

void StoppableTimer::cancel()
{
    _timer.restart(0);
}

void StoppableTimer::onTick(Poco::Timer&)
{
    {
        std::lock_guard lock(_threadLock);
        _callbackThread = std::this_thread::get_id();
    }
    try {
        _callback();
    } catch (...) {
        // the callbacks handle their own errors; nothing may end the timer thread
    }
    // Cleared afterwards, so a later call from this pool thread outside the callback counts as
    // foreign.
    std::lock_guard lock(_threadLock);
    _callbackThread = std::thread::id();
}

bool StoppableTimer::inCallback() const
{
    std::lock_guard lock(_threadLock);
    return _callbackThread == std::this_thread::get_id();
}

}  // namespace vormek::access
