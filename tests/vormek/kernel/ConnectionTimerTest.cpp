// The transport layer's timers: one thread per factory, restart and stop without waiting for it.
// Time-outs may only come late, never early, so the tests bound them from below by the timer's
// own interval and from above only generously.
#include "kernel/tl/ConnectionTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using vormek::kernel::ConnectionTimer;
using vormek::kernel::makeConnectionTimers;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when each expiry came and lets a test wait for the n-th one.
class Expiries
{
public:
    std::function<void()> callback()
    {
        return [this] {
            {
                std::lock_guard<std::mutex> guard(_mutex);
                _times.push_back(Clock::now());
            }
            _changed.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, limit, [&] { return _times.size() >= count; });
    }
    std::vector<Clock::time_point> times()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _times;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Clock::time_point> _times;
};

}  // namespace

TEST(ConnectionTimer, ExpiresOnceAfterItsIntervalCountedFromTheLastRestart)
{
    const auto timers = makeConnectionTimers();
    Expiries expiries;
    const auto timer = timers(100, expiries.callback());
    timer->restart();
    std::this_thread::sleep_for(30ms);
    const Clock::time_point restarted = Clock::now();
    timer->restart();
    ASSERT_TRUE(expiries.waitFor(1));
    EXPECT_GE(expiries.times().front() - restarted, 100ms);
    // One-shot: nothing more without a restart.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(expiries.times().size(), 1u);
}

TEST(ConnectionTimer, StoppedOrDestroyedTimersStaySilentWhileOthersOfTheFactoryRun)
{
    const auto timers = makeConnectionTimers();
    Expiries stopped;
    Expiries destroyed;
    Expiries running;
    const auto first = timers(50, stopped.callback());
    auto second = timers(50, destroyed.callback());
    const auto third = timers(150, running.callback());
    first->restart();
    second->restart();
    third->restart();
    first->stop();
    second.reset();
    ASSERT_TRUE(running.waitFor(1));
    EXPECT_TRUE(stopped.times().empty());
    EXPECT_TRUE(destroyed.times().empty());
}

TEST(ConnectionTimer, StopWaitsForAnExpiryUnderWayButNotOnItsOwnThread)
{
    const auto timers = makeConnectionTimers();
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    bool finished = false;
    std::unique_ptr<ConnectionTimer> timer;
    timer = timers(10, [&] {
        std::unique_lock<std::mutex> guard(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        timer->stop();  // on the timers' own thread: must not wait for itself
        finished = true;
    });
    timer->restart();
    {
        std::unique_lock<std::mutex> guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return entered; }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> guard(mutex);
        release = true;
        changed.notify_all();
    });
    timer->stop();
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_TRUE(finished);
    }
    releaser.join();
}
