// RoutingSendPacing: when the routing port may send its next frame. Two rules hold the sends back:
//
// - the delay time ("knx.ip.routing.delay_time"): a send starts no earlier than that long after the
//   end of the previous one;
// - flow control: a router on the group that is overloaded multicasts ROUTING_BUSY with a wait
//   time; every sender then holds its frames for that wait time plus a random back-off of up to
//   N x 50 ms, where N counts the busy indications of the current overload (indications less than
//   10 ms apart count once; N starts again from 0 when none came for N x 100 ms after the hold
//   ended). A single hold never exceeds one second, whatever wait time a host announces.
//
// Times are taken from the monotonic clock, so a change of the system time never stretches or cuts
// a wait. A send waits on a condition variable: interrupt() (the port closing) ends every wait at
// once with PortOpenException, until reset() (the next open).
//
// Threads: waitForTurn and sent run on the sender's thread, hold on a channel's delivery worker,
// interrupt and reset on the thread that closes or opens the port; one lock guards everything.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

namespace vormek::access {

class RoutingSendPacing
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds MaxHold{1000};
    static constexpr std::chrono::milliseconds BackOffStep{50};
    static constexpr std::chrono::milliseconds BusyRecovery{100};
    static constexpr std::chrono::milliseconds BusyGrouping{10};

    RoutingSendPacing();

    // Blocks until the delay after the last send and any busy hold have passed.
    // PortOpenException when interrupted.
    void waitForTurn(std::chrono::milliseconds delay);
    // Marks the end of a send: the delay counts from now.
    void sent();
    // A ROUTING_BUSY with its wait time arrived; returns how long sends are held from now.
    std::chrono::milliseconds hold(std::chrono::milliseconds waitTime);
    void interrupt();
    void reset();

private:
    std::mutex _lock;
    std::condition_variable _changed;
    Clock::time_point _lastSend;
    Clock::time_point _heldUntil;
    Clock::time_point _lastBusy;
    unsigned int _busyCount = 0;
    bool _interrupted = false;
    std::minstd_rand _random;
};

}  // namespace vormek::access
