// When the routing port may send: the delay after the last send to the fraction of a millisecond,
// busy holds of at most a second, and waits that end at once when the port closes.
#include "access/ip/routing/RoutingSendPacing.h"

#include "access/core/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vormek::access::RoutingSendPacing;
using Clock = RoutingSendPacing::Clock;
using std::chrono::milliseconds;

namespace {

// How long a send waits for its turn right after the one before, counted from just before the
// end of that one (so the figure is never below the true wait, however late the readings come).
Clock::duration waitAfterSend(RoutingSendPacing& pacing, milliseconds delay)
{
    const Clock::time_point start = Clock::now();
    pacing.sent();
    pacing.waitForTurn(delay);
    return Clock::now() - start;
}

TEST(RoutingSendPacing, DelayIsKeptToTheFractionOfAMillisecond)
{
    RoutingSendPacing pacing;
    for (const milliseconds delay : {milliseconds(1), milliseconds(3), milliseconds(20)}) {
        SCOPED_TRACE(delay.count());
        for (int i = 0; i < 5; ++i)
            EXPECT_GE(waitAfterSend(pacing, delay), delay);
    }
    EXPECT_LT(waitAfterSend(pacing, milliseconds(0)), milliseconds(500));
}

TEST(RoutingSendPacing, BusyHoldIsTheWaitTimeWithABackOffAndAtMostASecond)
{
    struct Case
    {
        milliseconds waitTime;
        milliseconds least;
        milliseconds most;
    };
    for (const Case& c : {Case{milliseconds(0), milliseconds(0), milliseconds(50)},
                          Case{milliseconds(200), milliseconds(200), milliseconds(250)},
                          Case{milliseconds(65535), milliseconds(1000), milliseconds(1000)}}) {
        SCOPED_TRACE(c.waitTime.count());
        RoutingSendPacing pacing;
        const Clock::time_point start = Clock::now();
        const milliseconds held = pacing.hold(c.waitTime);
        EXPECT_GE(held, c.least);
        EXPECT_LE(held, c.most);
        pacing.waitForTurn(milliseconds(0));
        EXPECT_GE(Clock::now() - start, held);
    }
}

TEST(RoutingSendPacing, BusyIndicationsInARowGrowTheBackOff)
{
    RoutingSendPacing pacing;
    milliseconds longest(0);
    // Further apart than the 10 ms in which several routers' indications count once.
    for (int i = 0; i < 20; ++i) {
        longest = std::max(longest, pacing.hold(milliseconds(0)));
        std::this_thread::sleep_for(milliseconds(12));
    }
    // 20 indications allow a back-off of up to a second; one alone at most 50 ms.
    EXPECT_GT(longest, milliseconds(50));
    EXPECT_LE(longest, milliseconds(1000));
}

TEST(RoutingSendPacing, InterruptEndsEveryWaitUntilReset)
{
    RoutingSendPacing pacing;
    pacing.sent();
    std::atomic<int> refused{0};
    std::thread waiting([&] {
        try {
            pacing.waitForTurn(milliseconds(60000));
        } catch (const vormek::access::PortOpenException&) {
            ++refused;
        }
    });
    std::this_thread::sleep_for(milliseconds(100));
    const Clock::time_point start = Clock::now();
    pacing.interrupt();
    waiting.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(refused, 1);
    EXPECT_THROW(pacing.waitForTurn(milliseconds(0)), vormek::access::PortOpenException);
    pacing.reset();
    EXPECT_NO_THROW(pacing.waitForTurn(milliseconds(0)));
}

}  // namespace
