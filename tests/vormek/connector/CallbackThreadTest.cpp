/*
 * Exercises CallbackThread and ActiveFunction, whose worker calls a callback repeatedly on an own
 * thread or on the shared pool. The tests cover start, stop and restart with a new run id for each
 * run, the started, stopped and exception signals, stop time-outs, and the log lines written to
 * the worker logger. CallCounter lets a test wait for a number of calls, and Gate holds a callback
 * until the test releases it. WorkerTest runs each of its tests in both threading modes. The other
 * tests run on the pool only, or call run() directly on the test thread.
 */
#include "connector/CallbackThread.h"
#include "connector/NotificationQueue.h"

#include "support/LogCapture.h"

#include <Poco/Exception.h>
#include <Poco/Timer.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vormek::connector {
namespace {

using namespace std::chrono_literals;
using talvo::test::LogCapture;

// LogCapture listens on this logger. Tests count its "timeout" lines to show that a stop handshake
// finished in time.
const std::string WorkerLogger = "vormek.connector.CallbackThread";
// Upper bound for every wait, so a broken worker fails the test instead of hanging it. A passing
// wait returns as soon as its condition holds.
constexpr auto Generous = 60s;

// Counts a worker's calls; each call blocks for a moment, as the system's workers block in a
// queue wait or a read, so that no test worker spins.
class CallCounter {
public:
    // Counts under the mutex, but notifies and sleeps outside it, so waiters can check at once.
    // The return value includes this call, which lets a callback act only on its first call (==
    // 1).
    int call() {
        int now;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            now = ++_calls;
        }
        _changed.notify_all();
        std::this_thread::sleep_for(1ms);
        return now;
    }
    int calls() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _calls;
    }
    // Returns false if the count has not reached calls within Generous. The predicate also returns
    // true at once when the count is already high enough.
    bool waitFor(int calls) {
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, Generous, [&] { return _calls >= calls; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _calls = 0;
};

// Holds a worker inside its callback until the test lets it go.
class Gate {
public:
    // The flag is set before the notify, so a wait() that starts later returns at once. A gate
    // never closes again.
    void open() {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _open = true;
        }
        _opened.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> guard(_mutex);
        _opened.wait(guard, [&] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _opened;
    bool _open = false;
};

// Every behaviour on an own thread (queue connector workers) and on the shared pool (notification
// handler, protocol stack event queue).
class WorkerTest : public ::testing::TestWithParam<bool> {
protected:
    // false runs the worker on its own thread and true on the shared pool. The instantiation below
    // names the two runs OwnThread and Pool.
    bool useThreadPool() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Threads, WorkerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pool" : "OwnThread"; });

TEST_P(WorkerTest, StartsStopsAndRestartsWithNewRunIds) {
    LogCapture log(WorkerLogger);
    CallCounter counter;
    ActiveFunction worker([&](ActiveFunction&) { counter.call(); }, 0, "restart", useThreadPool());
    std::atomic<int> starts{0}, stops{0};
    worker.getThread().startedSignal().connect([&] { ++starts; });
    worker.getThread().stoppedSignal().connect([&] { ++stops; });
    // The id is 0 before the first start; each run then gets its own id, and a restart's id is
    // larger.
    EXPECT_EQ(worker.getThread().getId(), 0);

    worker.start();
    EXPECT_TRUE(worker.isRunning());
    ASSERT_TRUE(counter.waitFor(1));
    const int firstId = worker.getThread().getId();
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.getThread().getState(), CallbackThread::Ended);

    worker.start();
    // Waiting for one more call than already counted makes sure that the call came from the second
    // run.
    ASSERT_TRUE(counter.waitFor(counter.calls() + 1));
    EXPECT_GT(worker.getThread().getId(), firstId);
    worker.stop();
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(log.count("timeout"), 0);
}

TEST_P(WorkerTest, WorkersStartedOneAfterTheOtherGetConsecutiveIds) {
    CallCounter counter;
    ActiveFunction first([&](ActiveFunction&) { counter.call(); }, 0, "first", useThreadPool());
    ActiveFunction second([&](ActiveFunction&) { counter.call(); }, 0, "second", useThreadPool());
    first.start();
    second.start();
    // The second worker is started right after the first, so it is expected to get the next run
    // id.
    EXPECT_EQ(second.getThread().getId(), first.getThread().getId() + 1);
}

// Each case throws on the first call. The worker must end by itself after exactly that one call.
// exceptionSignal fires for Poco::Exception and std::exception, both of which derive from
// std::exception, but not for the thrown int. The log line carries the run id.
TEST_P(WorkerTest, EndsByItselfWhenTheCallbackThrows) {
    struct Case {
        std::function<void()> raise;
        std::string logged;  // with the run id for {}
        bool signalled;
    };
    const std::vector<Case> cases = {
        {[] { throw Poco::IOException("cable pulled"); },
         "Callback thread terminated by unhandled Poco exception [id {}]: I/O error: cable pulled", true},
        {[] { throw std::runtime_error("bad state"); },
         "Callback thread terminated by unhandled std::exception [id {}]: bad state", true},
        {[] { throw 42; }, "Callback thread terminated by unhandled exception [id {}]", false},
    };
    for (const Case& c : cases) {
        LogCapture log(WorkerLogger);
        std::atomic<int> calls{0}, signals{0};
        ActiveFunction worker(
            [&](ActiveFunction&) {
                ++calls;
                c.raise();
            },
            0, "thrower", useThreadPool());
        worker.getThread().exceptionSignal().connect([&](std::exception&) { ++signals; });
        worker.start();
        worker.getThread().waitStopSync(60000);
        EXPECT_FALSE(worker.isRunning()) << c.logged;
        EXPECT_EQ(calls, 1) << c.logged;
        EXPECT_EQ(signals, c.signalled ? 1 : 0) << c.logged;
        EXPECT_EQ(log.count(fmt::format(c.logged, worker.getThread().getId())), 1) << c.logged;

        // stop on an already ended worker is a no-op. The restart shows that a worker ended by an
        // exception can run again, and its new run logs the same line with its new id.
        worker.stop();  // nothing left to stop
        worker.start();
        EXPECT_TRUE(log.waitFor(fmt::format(c.logged, worker.getThread().getId()), Generous)) << c.logged;
        EXPECT_EQ(log.count("timeout"), 0) << c.logged;
    }
}

// Another thread destroys the ActiveFunction while its callback is held. The destructor's stop
// handshake times out and is logged, and the destructor then waits. usedAfterDestruction stays
// false only if the destructor returned after the callback finished. Only own-thread mode also
// logs a failed join.
TEST_P(WorkerTest, OwnerWaitsForACallbackThatOutlivesTheStopTimeouts) {
    LogCapture log(WorkerLogger);
    LogCapture workerLog("talvo.test.worker");
    Gate gate;
    std::promise<void> entered;
    std::atomic<bool> destroyed{false}, usedAfterDestruction{false};
    auto worker = std::make_unique<ActiveFunction>(
        [&](ActiveFunction& self) {
            entered.set_value();
            gate.wait();
            usedAfterDestruction = destroyed.load();
            // Logging reaches the worker's thread object through Poco's Thread::current.
            Poco::Logger::get("talvo.test.worker").information("still in " + self.getThread().getName());
        },
        0, "stuck", useThreadPool());
    worker->start();
    // Waits until the callback is inside, so the id and the destruction both fall within the held
    // call.
    entered.get_future().wait();
    const int id = worker->getThread().getId();

    // Destruction blocks until the callback returns, so it runs on another thread and leaves this
    // one free to open the gate.
    std::thread destroyer([&] {
        worker.reset();
        destroyed = true;
    });
    // The gate is opened only after the wait line has been seen, so the test proves that the owner
    // waited rather than finding the callback already done.
    const bool ownerWaited = log.waitFor("Callback thread still running, waiting for its end", Generous);
    gate.open();
    destroyer.join();

    EXPECT_TRUE(ownerWaited);
    EXPECT_FALSE(usedAfterDestruction);
    EXPECT_EQ(workerLog.count("still in stuck"), 1);
    EXPECT_EQ(log.count(fmt::format("Callback thread timeout stop sync [id {}, name stuck]", id)), 1);
    EXPECT_EQ(log.count(fmt::format("Unable to join thread [id {}, name stuck]", id)), useThreadPool() ? 0 : 1);
}

// The callback blocks for up to an hour in queue.pop. idles == 1 shows that the woken run ended
// instead of calling the callback again.
TEST_P(WorkerTest, StopWakesACallbackIdlingOnItsQueue) {
    LogCapture log(WorkerLogger);
    NotificationQueue queue;
    std::atomic<int> idles{0};
    ActiveFunction worker(
        [&](ActiveFunction&) {
            ++idles;
            queue.pop(3600 * 1000);
        },
        0, "idle", useThreadPool());
    worker.start();
    worker.stop([&] { queue.wake(); });  // without the wake, the stop handshake would time out
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.getThread().getState(), CallbackThread::Ended);
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(log.count("timeout"), 0);
}

// run() is called directly on the test thread. A stop requested before it makes the run skip the
// callback and the started signal, yet still emit stopped and reach Ended.
TEST(CallbackThreadTest, StopRequestedBeforeTheRunBeginsIsKept) {
    int calls = 0;
    bool started = false, stopped = false;
    CallbackThread thread([&] { ++calls; }, 0, "early");
    thread.startedSignal().connect([&] { started = true; });
    thread.stoppedSignal().connect([&] { stopped = true; });
    thread.requestStop();
    thread.run();  // returns at once instead of looping for good
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(started);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(thread.getState(), CallbackThread::Ended);
}

// The first call is held past stop's time-out, so stop returns while the old run is still inside.
// The restart must then wait for that run to end. mostInside == 1 proves that callbacks of the old
// and the new run never overlapped, and five later calls prove the new run survived the old one's
// end.
TEST(CallbackThreadTest, RestartWaitsForARunThatOutlivedItsStop) {
    LogCapture log(WorkerLogger);
    CallCounter counter;
    Gate gate;
    std::promise<void> entered;
    std::atomic<int> inside{0}, mostInside{0};
    ActiveFunction worker(
        [&](ActiveFunction&) {
            const int now = ++inside;
            mostInside = std::max(mostInside.load(), now);
            if (counter.call() == 1) {
                entered.set_value();
                gate.wait();
            }
            --inside;
        },
        0, "slow", true);
    worker.start();
    entered.get_future().wait();
    worker.stop();  // gives up on the stop handshake after its time-out
    EXPECT_FALSE(worker.isRunning());

    std::thread restarter([&] { worker.start(); });
    const bool restartWaited = log.waitFor("Callback thread still running, waiting for its end", Generous);
    gate.open();
    restarter.join();
    EXPECT_TRUE(restartWaited);

    // The old run's end must not take the new run down with it.
    ASSERT_TRUE(counter.waitFor(counter.calls() + 5));
    EXPECT_TRUE(worker.isRunning());
    EXPECT_EQ(mostInside, 1);
    worker.stop();
}

// Stop and start are called from inside the worker's own callback. Afterwards the run keeps
// calling back, and an outside stop still ends it normally.
TEST(CallbackThreadTest, StopAndStartFromItsOwnWorkerKeepsTheRunGoing) {
    CallCounter counter;
    ActiveFunction worker(
        [&](ActiveFunction& self) {
            if (counter.call() == 1) {
                self.stop();  // cannot see its own stop handshake: waits out the time-out
                self.start();
            }
        },
        0, "reopen", true);
    worker.start();
    ASSERT_TRUE(counter.waitFor(5));
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.getThread().getState(), CallbackThread::Ended);
}

// Without an argument the calls run back to back, start(5) pauses 5 ms between calls, and
// start(3600 * 1000) pauses an hour. Each stop must end the run without a "timeout stop sync"
// line, including the stop during the hour's pause.
TEST(CallbackThreadTest, PeriodicWorkerPausesUntilStoppedAndSurvivesAnEarlierStop) {
    LogCapture log(WorkerLogger);
    CallCounter counter;
    ActiveFunction worker([&](ActiveFunction&) { counter.call(); }, 0, "periodic", true);
    worker.start();
    ASSERT_TRUE(counter.waitFor(1));
    worker.stop();  // a back-to-back run never waits on the stop event it was given

    worker.start(5);
    ASSERT_TRUE(counter.waitFor(counter.calls() + 3));
    EXPECT_TRUE(worker.isRunning());
    worker.stop();

    const int before = counter.calls();
    worker.start(3600 * 1000);  // first call after 1 ms, then an hour's pause
    ASSERT_TRUE(counter.waitFor(before + 1));
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(log.count("timeout stop sync"), 0);
}

// A null callback must still start and stop, and no line at all may be logged.
TEST(CallbackThreadTest, EmptyActiveFunctionStartsAndStops) {
    LogCapture log(WorkerLogger);
    ActiveFunction worker(nullptr, 0, "empty", false);
    worker.start();
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(log.lines().empty());
}

// startTimer runs the timer on the shared pool. A Poco::Timer with start delay 0 and periodic
// interval 0 fires once, immediately.
TEST(CallbackThreadTest, TimerRunsOnTheSharedPool) {
    std::promise<void> fired;
    struct Target {
        std::promise<void>* fired;
        void onTimer(Poco::Timer&) { fired->set_value(); }
    } target{&fired};
    Poco::Timer timer(0, 0);
    startTimer(timer, Poco::TimerCallback<Target>(target, &Target::onTimer));
    EXPECT_EQ(fired.get_future().wait_for(Generous), std::future_status::ready);
    timer.stop();
}

}  // namespace
}  // namespace vormek::connector
