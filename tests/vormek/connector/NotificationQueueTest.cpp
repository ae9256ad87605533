/*
 * Tests NotificationQueue's immediate and timed pops, clampTimeout's saturation, waitForItem and
 * wake, and the handing of each item to exactly one of several consumers. Timed cases run a
 * consumer through std::async while the main thread pushes, wakes or disturbs the queue.
 * DisturbedQueue uses the queue's own mutex and condition to wake waiting consumers without giving
 * them an item.
 */
#include "connector/NotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <thread>

namespace vormek::connector {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds an event-only notification; the tests read its code back through getEvent.
PacketNotification::Ptr event(unsigned int code) {
    return std::make_shared<PacketNotification>(code);
}

// A queue whose waiting consumers can be woken without an item, as the system may do at any time.
class DisturbedQueue : public NotificationQueue {
public:
    // Takes the queue's lock first, so the notification cannot fall between a consumer's emptiness
    // check and its wait.
    void wakeSpuriously() {
        std::lock_guard<std::mutex> guard(_mutex);
        _condition.notify_all();
    }
};

TEST(NotificationQueueTest, PopWithoutWaitTakesOldestOrNothing) {
    NotificationQueue queue;
    EXPECT_FALSE(queue.pop(0));
    // A negative time-out acts like zero: pop returns at once with nothing.
    EXPECT_FALSE(queue.pop(-5));
    EXPECT_FALSE(queue.front());
    queue.popFront();  // harmless on an empty queue

    for (unsigned int code : {1u, 2u, 3u})
        queue.push(event(code));
    EXPECT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.front()->getEvent(), 1u);
    queue.popFront();
    EXPECT_EQ(queue.pop(0)->getEvent(), 2u);
    EXPECT_EQ(queue.pop(-1)->getEvent(), 3u);
    EXPECT_TRUE(queue.empty());

    queue.push(event(4));
    queue.clear();
    EXPECT_TRUE(queue.empty());
}

// Inputs of 2^31 and above map to INT_MAX instead of wrapping to a negative value, which pop would
// treat as no wait.
TEST(NotificationQueueTest, ClampTimeoutSaturatesInsteadOfWrapping) {
    const std::vector<std::pair<unsigned long long, int>> cases = {
        {0, 0},
        {1000, 1000},
        {INT_MAX, INT_MAX},
        {1ull << 31, INT_MAX},
        {ULONG_MAX, INT_MAX},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(clampTimeout(in), out) << in;
}

TEST(NotificationQueueTest, TimedPopReturnsItemPushedWhileWaiting) {
    NotificationQueue queue;
    auto consumer = std::async(std::launch::async, [&] { return queue.pop(60000); });
    queue.push(event(7));
    const auto item = consumer.get();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getEvent(), 7u);
}

TEST(NotificationQueueTest, TimedPopLastsUntilDeadlineDespiteWakeUpsWithoutItem) {
    DisturbedQueue queue;
    std::atomic<bool> returned{false};
    const Clock::time_point begin = Clock::now();
    auto consumer = std::async(std::launch::async, [&] {
        auto item = queue.pop(300);
        returned = true;
        return item;
    });
    // Keeps waking the consumer until it returns; the pop must still last its full 300 ms and
    // return nothing.
    while (!returned) {
        queue.wakeSpuriously();
        queue.clear();
        std::this_thread::yield();
    }
    EXPECT_FALSE(consumer.get());
    EXPECT_GE(Clock::now() - begin, 300ms);
}

TEST(NotificationQueueTest, WaitForItemLeavesTheItemAndEndsOnWake) {
    NotificationQueue queue;
    // Zero and short waits on an empty queue both report false.
    EXPECT_FALSE(queue.waitForItem(0));
    EXPECT_FALSE(queue.waitForItem(20));

    auto waiter = std::async(std::launch::async, [&] { return queue.waitForItem(60000); });
    queue.push(event(4));
    EXPECT_TRUE(waiter.get());
    // waitForItem only reports the arrival; the item stays queued for the following pop.
    EXPECT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.pop(0)->getEvent(), 4u);

    auto woken = std::async(std::launch::async, [&] { return queue.waitForItem(60000); });
    // wake ends the wait with false even though no item arrived.
    queue.wake();
    EXPECT_FALSE(woken.get());
}

TEST(NotificationQueueTest, HugeClampedTimeoutWaitsForAnItem) {
    NotificationQueue queue;
    std::promise<void> returned;
    auto done = returned.get_future();
    auto consumer = std::async(std::launch::async, [&] {
        // clampTimeout(2^31) gives INT_MAX, which pop must take as a long wait.
        auto item = queue.pop(clampTimeout(1ull << 31));
        returned.set_value();
        return item;
    });
    // A time-out taken as "no wait" would end at once; this bound only has to exceed that.
    EXPECT_EQ(done.wait_for(200ms), std::future_status::timeout);
    queue.push(event(9));
    const auto item = consumer.get();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getEvent(), 9u);
}

TEST(NotificationQueueTest, EachPushedItemGoesToOneOfSeveralConsumers) {
    NotificationQueue queue;
    constexpr unsigned int items = 200;
    std::atomic<unsigned int> sum{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back([&] {
            // Code 0 is the stop marker, and one is pushed per consumer after the real items, so
            // every thread exits; a 5 s idle pop also ends the loop.
            while (auto item = queue.pop(5000)) {
                if (item->getEvent() == 0)
                    return;
                sum += item->getEvent();
            }
        });
    for (unsigned int code = 1; code <= items; ++code)
        queue.push(event(code));
    for (std::size_t i = 0; i < consumers.size(); ++i)
        queue.push(event(0));
    for (auto& consumer : consumers)
        consumer.join();
    // 1 + 2 + ... + 200 = 200 * 201 / 2 = 20100; a lost or doubled item changes the sum.
    EXPECT_EQ(sum, items * (items + 1) / 2);
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace vormek::connector
