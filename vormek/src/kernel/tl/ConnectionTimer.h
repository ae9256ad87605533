// ConnectionTimer: the one-shot timer behind each time-out of a transport-layer connection (the
// 6000 ms connection time-out and the 3000 ms acknowledgement time-out). On expiry it calls the
// function it was made with, which posts the time-out event to the protocol stack.
//
// The transport layer makes its timers through a ConnectionTimerFactory; the default one runs
// Poco timers on the connector core's shared pool, and tests pass their own to fire time-outs
// without waiting for them.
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
};

using ConnectionTimerFactory =
    std::function<std::unique_ptr<ConnectionTimer>(long intervalMs, std::function<void()> onExpiry)>;

// Timers on the shared thread pool.
std::unique_ptr<ConnectionTimer> makePoolConnectionTimer(long intervalMs, std::function<void()> onExpiry);

}  // namespace vormek::kernel
