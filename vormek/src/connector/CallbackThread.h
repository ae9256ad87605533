// Workers of the SDK: a callback called over and over on a thread of its own or on the shared
// thread pool.
//
// CallbackThread is the loop (with start and stop handshakes and lifecycle signals),
// CallbackThreadRunner starts and stops one CallbackThread on an own Poco::Thread or on the pool,
// and ActiveFunction bundles a function with both; the queue connector's "QueueConnector Rx/Tx",
// the asynchronous notification handler and the protocol stack's event queue are built from them.
// getThreadPool is the process-wide pool (2..500 threads, 60 s idle) and startTimer starts a
// Poco::Timer on it.
//
// Lifetime: everything the loop touches lives in a block shared with the running thread, and a
// CallbackThread waits in its destructor until a run that outlived the stop hand-shakes has ended,
// so a callback never runs on inside a destroyed owner. A stop requested before a run begins
// is kept: the run only ever enters the running state from "not running yet".
#pragma once

#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timer.h>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace vormek::connector {

class CallbackThread : public Poco::Runnable {
public:
    using LifecycleSignal = boost::signals2::signal<void()>;
    using ExceptionSignal = boost::signals2::signal<void(std::exception&)>;

    // Values of getState.
    static constexpr int NotRunning = -1;
    static constexpr int Ended = 0;
    static constexpr int Running = 1;
    static constexpr int StopRequested = 2;

    // periodMs 0 calls the callback back to back; otherwise pauses that long between two calls.
    CallbackThread(std::function<void()> callback, int periodMs, const std::string& name);
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;
    // Requests a stop and waits until a run still going has ended (unless called on that run's
    // own thread).
    ~CallbackThread() override;

    // The loop, on the calling thread.
    void run() override;

    // State 2, then sets the stop event (which cuts a pause short).
    void requestStop();
    // Wait up to timeoutMs for the start or stop handshake; log a warning on time-out.
    void waitStartSync(long timeoutMs);
    void waitStopSync(long timeoutMs);
    // Waits, however long it takes, until a run still going has ended (at once on that run's own
    // thread): for owners whose state the callback uses and that go before the CallbackThread.
    void waitRunEnded();

    int getId() const;     // id of the current or last run, 0 before the first
    int getState() const;
    int getPeriod() const;
    void setPeriod(int periodMs);  // used from the next pause on
    const std::string& getName() const;

    LifecycleSignal& startedSignal();
    LifecycleSignal& stoppedSignal();
    ExceptionSignal& exceptionSignal();

private:
    friend class CallbackThreadRunner;
    struct Shared;

    std::shared_ptr<Shared> _shared;
};

class CallbackThreadRunner {
public:
    // runnable must outlive the runner.
    CallbackThreadRunner(CallbackThread& runnable, bool autoStart, bool useThreadPool);
    CallbackThreadRunner(const CallbackThreadRunner&) = delete;
    CallbackThreadRunner& operator=(const CallbackThreadRunner&) = delete;
    ~CallbackThreadRunner();

    // Starts a new run and returns after its start handshake (at most 1000 ms); nothing while
    // running. A failure to get a thread propagates and leaves the runner stopped.
    void start();
    // Requests the stop and waits for the handshake (1000 ms) and, on an own thread, the join
    // (5000 ms); nothing while not running. A callback that idles on something of its own (a
    // queue it waits on) gets wakeIdleWait called after the request, so it returns at once and
    // sees the stop instead of running out its idle time.
    void stop(const std::function<void()>& wakeIdleWait = {});
    bool isRunning() const;

private:
    void onStopped();
    // Lets go of the own thread of a run that has ended (or is ending by itself).
    void releaseThread();

    Poco::Mutex _lock;
    std::shared_ptr<Poco::Thread> _thread;
    CallbackThread* _runnable;
    boost::signals2::connection _stoppedConnection;
    bool _autoStart;
    bool _useThreadPool;
    std::atomic<bool> _running{false};
};

class ActiveFunction {
public:
    using Function = std::function<void(ActiveFunction&)>;

    ActiveFunction(Function function, int periodMs, const std::string& name, bool useThreadPool);
    ActiveFunction(const ActiveFunction&) = delete;
    ActiveFunction& operator=(const ActiveFunction&) = delete;
    // Stops the worker and waits for a call still going.
    ~ActiveFunction();

    void start();
    // Writes the period (also while running, used from the next pause on), then starts.
    void start(int periodMs);
    // As CallbackThreadRunner::stop.
    void stop(const std::function<void()>& wakeIdleWait = {});
    bool isRunning() const;
    // One call of the function with this object; nothing when the function is empty.
    void run();

    CallbackThread& getThread();

private:
    Function _function;
    CallbackThread _thread;
    CallbackThreadRunner _runner;
};

// The shared pool: made on first use with 2..500 threads and 60 s idle time, kept for the
// life of the process.
Poco::ThreadPool& getThreadPool();
// Starts the timer at normal priority; its callbacks run on the shared pool.
void startTimer(Poco::Timer& timer, const Poco::AbstractTimerCallback& callback);

}  // namespace vormek::connector
