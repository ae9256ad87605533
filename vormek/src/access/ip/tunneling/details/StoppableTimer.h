// StoppableTimer: a periodic timer on the connector core's shared thread pool (Poco::Timer via
// startTimer) that may be stopped from inside its own callback. The heartbeat and the idle timer
// of a KNXnet/IP connector end their own connection from their callback, which stops the very
// timer that runs it; a plain Poco::Timer would wait for itself there.
#pragma once

#include <Poco/Timer.h>

#include <functional>
#include <mutex>
#include <thread>

namespace vormek::access {

class StoppableTimer
{
public:
    StoppableTimer() = default;
    StoppableTimer(const StoppableTimer&) = delete;
    StoppableTimer& operator=(const StoppableTimer&) = delete;
    // Stops the timer (waits for a running callback unless called from it).
    ~StoppableTimer();

    // Stops a running timer, then starts the callback with the start delay and period (ms).
    void start(long startDelayMs, long periodMs, std::function<void()> callback);
    // From another thread: stops and waits for a running callback. From the callback itself: no
    // further tick follows this one.
    void stop();
    // Ends the ticks without waiting for a running callback (for threads that the callback may
    // itself be waiting for, such as a connector's receive worker).
    void cancel();

private:
    void onTick(Poco::Timer& timer);
    bool inCallback() const;

    std::mutex _lock;
    Poco::Timer _timer;
    std::function<void()> _callback;
    mutable std::mutex _threadLock;
    std::thread::id _callbackThread;
};

}  // namespace vormek::access
