/*
 * Runs one callback on a periodic timer and records which thread is running it, so that start,
 * stop and the destructor can tell whether they were called from inside a tick. From inside a
 * tick, the timer is ended with restart(0) rather than stop, because stop would wait for the
 * running tick, which is the caller itself. Restarting from inside a tick is refused.
 */
#include "access/ip/tunneling/details/ConnectionTimer.h"

#include "connector/CallbackThread.h"

#include <Poco/Exception.h>

namespace vormek::access {

ConnectionTimer::~ConnectionTimer()
{
    if (inCallback())
        _timer.restart(0);
    else
        stop();
}

void ConnectionTimer::start(long startDelayMs, long periodMs, std::function<void()> callback)
{
    // Refused because start first stops the timer, and stopping from the tick's own thread would
    // wait for that same tick.
    if (inCallback())
        throw Poco::IllegalStateException("A connection timer cannot restart itself");
    std::lock_guard lock(_lock);
    _timer.stop();
    _callback = std::move(callback);
    _timer.setStartInterval(startDelayMs);
    _timer.setPeriodicInterval(periodMs);
    connector::startTimer(_timer, Poco::TimerCallback<ConnectionTimer>(*this, &ConnectionTimer::onTick));
}

void ConnectionTimer::stop()
{
    if (inCallback()) {
        _timer.restart(0);
        return;
    }
    std::lock_guard lock(_lock);
    _timer.stop();
}

void ConnectionTimer::cancel()
{
    _timer.restart(0);
}

void ConnectionTimer::onTick(Poco::Timer&)
{
    {
        std::lock_guard lock(_threadLock);
        // Recorded before the callback runs, so inCallback answers true for anything the callback
        // calls on this thread, such as stop.
        _callbackThread = std::this_thread::get_id();
    }
    try {
        _callback();
    } catch (...) {
        // the callbacks handle their own errors; nothing may end the timer thread
    }
    std::lock_guard lock(_threadLock);
    _callbackThread = std::thread::id();
}

bool ConnectionTimer::inCallback() const
{
    std::lock_guard lock(_threadLock);
    return _callbackThread == std::this_thread::get_id();
}

}  // namespace vormek::access
