// callOnObjectThread under ThreadSanitizer: handing a call to the object's thread is no race, in a
// burst or when the object goes before the call ran, while the code on both sides of the hand-over
// stays checked. Each case runs in a process of its own (a death test), whose exit code says
// whether ThreadSanitizer reported anything; the report, if any, is in the failure's output.
// Without ThreadSanitizer there is nothing to check and the cases are skipped.
#include "core/ObjectThreadCall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define TALVO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALVO_TEST_TSAN 1
#endif
#endif

namespace {

// ThreadSanitizer's exit code (its option exitcode) when it reported at least once.
constexpr int ReportedExitCode = 66;

void processEventsUntil(const bool& done)
{
    const QDeadlineTimer deadline(30'000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits for another thread without a happens-before that ThreadSanitizer would see.
void waitUnordered(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

class ObjectThreadCallDeathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef TALVO_TEST_TSAN
        GTEST_SKIP() << "needs a ThreadSanitizer build";
#endif
        // A new process for each case: ThreadSanitizer's verdict is its exit code.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(ObjectThreadCallDeathTest, BurstOfHandedCallsIsNoRace)
{
    EXPECT_EXIT(
        {
            QObject receiver;
            constexpr int calls = 1000;
            int sum = 0;
            int ran = 0;
            bool done = false;
            std::thread sender([&receiver, &sum, &ran, &done] {
                for (int i = 0; i < calls; ++i) {
                    std::vector<int> values(16, i);
                    qcl::callOnObjectThread(receiver, [&sum, &ran, &done, values = std::move(values)] {
                        sum += values.back();
                        done = ++ran == calls;
                    });
                }
            });
            processEventsUntil(done);
            sender.join();
            std::exit(sum == calls * (calls - 1) / 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectThreadCallDeathTest, CallDroppedWithItsObjectIsNoRace)
{
    EXPECT_EXIT(
        {
            auto receiver = std::make_unique<QObject>();
            QObject* target = receiver.get();
            std::atomic<bool> handed{false};
            bool ran = false;
            std::thread sender([target, &handed, &ran] {
                std::vector<int> values(64, 7);
                qcl::callOnObjectThread(*target, [&ran, values = std::move(values)] { ran = values.back() == 7; });
                handed.store(true, std::memory_order_relaxed);
            });
            waitUnordered(handed);
            receiver.reset();
            sender.join();
            std::exit(ran ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectThreadCallDeathTest, RaceInCallRunAtOnceIsReported)
{
    EXPECT_EXIT(
        {
            QObject receiver;
            int shared = 0;
            std::atomic<bool> written{false};
            std::thread writer([&shared, &written] {
                shared = 1;
                written.store(true, std::memory_order_relaxed);
            });
            waitUnordered(written);
            qcl::callOnObjectThread(receiver, [&shared] { shared = 2; });
            writer.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(ReportedExitCode), "ThreadSanitizer: data race");
}

}  // namespace
