// ConnectionTimer: the one-shot timer behind each time-out of a transport-layer connection (the
// 6000 ms connection time-out and the 3000 ms acknowledgement time-out). On expiry it calls the
// function it was made with, which posts the time-out event to the protocol stack. The event is
// handled later, on the stack's worker: by then the connection may have restarted or stopped the
// timer, and hasExpired tells it that the time-out no longer holds.
//
// The transport layer makes its timers through a ConnectionTimerFactory. The default one
// (makeConnectionTimers) gives all timers of one transport layer a thread of their own that sleeps
// until the earliest deadline: restart and stop only note the new deadline, so the walk of a data
// telegram, which restarts two timers, never waits for another thread. Tests pass their own
// factory to fire time-outs without waiting for them.
#pragma once

#include <functional>
#include <memory>

namespace vormek::kernel {

class ConnectionTimer
{
public:
    virtual ~ConnectionTimer() = default;
    // Stops the timer and starts it again with its full interval.
    virtual void restart() = 0;
    // Stops the timer; an expiry already running has finished when it returns.
    virtual void stop() = 0;
    // Whether the timer has expired since it was last restarted or stopped.
    virtual bool hasExpired() const = 0;
};

using ConnectionTimerFactory =
    std::function<std::unique_ptr<ConnectionTimer>(long intervalMs, std::function<void()> onExpiry)>;

// A factory whose timers share one thread; the thread ends with the factory and its last timer.
// Expiries run on that thread one after the other. Destroying a timer (or stopping it) while its
// expiry runs waits for the expiry, except on the timers' own thread.
ConnectionTimerFactory makeConnectionTimers();

}  // namespace vormek::kernel
