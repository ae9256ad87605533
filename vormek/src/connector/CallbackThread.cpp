#include "connector/CallbackThread.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vormek::connector {

namespace {

Poco::Logger& logger() {
    static Poco::Logger& instance = Poco::Logger::get("vormek.connector.CallbackThread");
    return instance;
}

std::atomic<int> runIdCounter{0};

constexpr long StartSyncMs = 1000;
constexpr long StopSyncMs = 1000;
constexpr long JoinMs = 5000;

// Formats and writes the message only when the logger admits the priority.
template <typename... Args>
void writeLog(Poco::Message::Priority priority, fmt::format_string<Args...> format, Args&&... args) {
    Poco::Logger& target = logger();
    if (target.is(priority))
        target.log(Poco::Message(target.name(), fmt::format(format, std::forward<Args>(args)...), priority));
}

void setEvent(Poco::Event& event) {
    try {
        event.set();
    } catch (...) {
        writeLog(Poco::Message::PRIO_ERROR, "setEvent failed with unhandled exception");
    }
}

void resetEvent(Poco::Event& event) {
    try {
        event.reset();
    } catch (...) {
        writeLog(Poco::Message::PRIO_ERROR, "resetEvent failed with unhandled exception");
    }
}

}  // namespace

// What a run touches. The running thread keeps its own reference, so the block outlives a
// CallbackThread destroyed on its own worker thread.
struct CallbackThread::Shared {
    Shared(std::function<void()> function, int periodMs, const std::string& workerName)
        : period(periodMs), callback(std::move(function)), name(workerName) {}

    std::atomic<int> period;
    std::atomic<int> id{0};
    std::function<void()> callback;
    std::atomic<int> state{NotRunning};
    Poco::Event stopEvent{Poco::Event::EVENT_AUTORESET};
    Poco::Event startedEvent{Poco::Event::EVENT_MANUALRESET};
    Poco::Event stoppedEvent{Poco::Event::EVENT_MANUALRESET};
    LifecycleSignal startedSignal;
    LifecycleSignal stoppedSignal;
    ExceptionSignal exceptionSignal;
    const std::string name;

    // Whether a run is under way (from its launch to its very last step), and on which thread.
    std::mutex runMutex;
    std::condition_variable runEnded;
    bool runActive = false;
    std::thread::id worker;

    void requestStop() {
        state.exchange(StopRequested);
        setEvent(stopEvent);
    }

    void notify(LifecycleSignal& signal, const char* failure) {
        try {
            signal();
        } catch (...) {
            writeLog(Poco::Message::PRIO_ERROR, "{}", failure);
        }
    }

    void notifyException(std::exception& e) {
        try {
            exceptionSignal(e);
        } catch (...) {
            writeLog(Poco::Message::PRIO_ERROR, "notifyException failed with unhandled exception");
        }
    }

    void markLaunched() {
        std::lock_guard<std::mutex> guard(runMutex);
        runActive = true;
        worker = std::thread::id();
    }

    void markRunBegun() {
        std::lock_guard<std::mutex> guard(runMutex);
        runActive = true;
        worker = std::this_thread::get_id();
    }

    void markRunEnded() {
        std::lock_guard<std::mutex> guard(runMutex);
        runActive = false;
        worker = std::thread::id();
        runEnded.notify_all();
    }

    // True when a run is under way on the calling thread itself.
    bool isOwnRunActive() {
        std::lock_guard<std::mutex> guard(runMutex);
        return runActive && worker == std::this_thread::get_id();
    }

    // Waits until no run is under way; returns at once on the run's own thread, which cannot
    // wait for itself. A run that has not yet passed its stop handshake is held up in its
    // callback, which is worth a warning; one that has only has a few steps left.
    void waitRunEnded() {
        std::unique_lock<std::mutex> guard(runMutex);
        if (!runActive || worker == std::this_thread::get_id())
            return;
        if (!stoppedEvent.tryWait(0))
            writeLog(Poco::Message::PRIO_WARNING, "Callback thread still running, waiting for its end [id {}, name {}]",
                id.load(), name);
        runEnded.wait(guard, [this] { return !runActive; });
    }

    // With period 0 the next call follows at once: every callback used that way blocks inside (on a
    // queue, a socket or a device), so the loop does not spin, and giving the processor away after
    // each call would only hold up the next packet behind whatever else the machine runs.
    void callOnce() {
        try {
            callback();
        } catch (Poco::Exception& e) {
            writeLog(Poco::Message::PRIO_ERROR, "Callback thread terminated by unhandled Poco exception [id {}]: {}",
                id.load(), e.displayText());
            notifyException(e);
            requestStop();
        } catch (std::exception& e) {
            writeLog(Poco::Message::PRIO_ERROR, "Callback thread terminated by unhandled std::exception [id {}]: {}",
                id.load(), e.what());
            notifyException(e);
            requestStop();
        } catch (...) {
            writeLog(Poco::Message::PRIO_ERROR, "Callback thread terminated by unhandled exception [id {}]", id.load());
            requestStop();
        }
    }

    void loop() {
        id = ++runIdCounter;
        // Only a run that was not asked to stop before it began enters the running state.
        int expected = NotRunning;
        if (state.compare_exchange_strong(expected, Running)) {
            notify(startedSignal, "notifyStart failed with unhandled exception");
            bool firstCall = true;
            for (;;) {
                const int currentPeriod = period;
                // The stop event only cuts a pause short; the state decides, so a stop event left
                // over from an earlier run cannot end this one.
                if (currentPeriod != 0)
                    stopEvent.tryWait(firstCall ? 1 : currentPeriod);
                if (state != Running)
                    break;
                if (firstCall) {
                    setEvent(startedEvent);
                    firstCall = false;
                }
                callOnce();
            }
        }
        notify(stoppedSignal, "notifyStop failed with unhandled exception");
        state.exchange(Ended);
        setEvent(stoppedEvent);
    }

    static void run(std::shared_ptr<Shared> shared) {
        shared->markRunBegun();
        shared->loop();
        shared->markRunEnded();
    }

    // One launch of a run on a thread. It keeps the shared block and the own thread object (which
    // Poco reaches through Thread::current while the run logs) alive until the run has ended, and
    // deletes itself as its last step.
    class Launch : public Poco::Runnable {
    public:
        Launch(std::shared_ptr<Shared> shared, std::shared_ptr<Poco::Thread> thread)
            : _shared(std::move(shared)), _thread(std::move(thread)) {}

        void run() override {
            Shared::run(_shared);
            delete this;
        }

    private:
        std::shared_ptr<Shared> _shared;
        std::shared_ptr<Poco::Thread> _thread;
    };

    // Hands a new run to the pool, or to the given own thread.
    static void launch(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Poco::Thread>& thread) {
        shared->markLaunched();
        auto* launch = new Launch(shared, thread);
        try {
            if (thread)
                thread->start(*launch);
            else
                getThreadPool().start(*launch);
        } catch (...) {
            delete launch;
            shared->markRunEnded();
            throw;
        }
    }
};

CallbackThread::CallbackThread(std::function<void()> callback, int periodMs, const std::string& name)
    : _shared(std::make_shared<Shared>(std::move(callback), periodMs, name)) {}

CallbackThread::~CallbackThread() {
    _shared->requestStop();
    _shared->waitRunEnded();
}

void CallbackThread::waitRunEnded() {
    _shared->waitRunEnded();
}

void CallbackThread::run() {
    Shared::run(_shared);
}

void CallbackThread::requestStop() {
    _shared->requestStop();
}

void CallbackThread::waitStartSync(long timeoutMs) {
    if (!_shared->startedEvent.tryWait(timeoutMs))
        writeLog(Poco::Message::PRIO_WARNING, "Callback thread timeout start sync [id {}, name {}]", getId(), getName());
}

void CallbackThread::waitStopSync(long timeoutMs) {
    if (!_shared->stoppedEvent.tryWait(timeoutMs))
        writeLog(Poco::Message::PRIO_WARNING, "Callback thread timeout stop sync [id {}, name {}]", getId(), getName());
}

int CallbackThread::getId() const {
    return _shared->id;
}

int CallbackThread::getState() const {
    return _shared->state;
}

int CallbackThread::getPeriod() const {
    return _shared->period;
}

void CallbackThread::setPeriod(int periodMs) {
    _shared->period = periodMs;
}

const std::string& CallbackThread::getName() const {
    return _shared->name;
}

CallbackThread::LifecycleSignal& CallbackThread::startedSignal() {
    return _shared->startedSignal;
}

CallbackThread::LifecycleSignal& CallbackThread::stoppedSignal() {
    return _shared->stoppedSignal;
}

CallbackThread::ExceptionSignal& CallbackThread::exceptionSignal() {
    return _shared->exceptionSignal;
}

CallbackThreadRunner::CallbackThreadRunner(CallbackThread& runnable, bool autoStart, bool useThreadPool)
    : _runnable(&runnable), _autoStart(autoStart), _useThreadPool(useThreadPool) {
    if (_autoStart)
        start();
}

CallbackThreadRunner::~CallbackThreadRunner() {
    stop();
    Poco::Mutex::ScopedLock guard(_lock);
    releaseThread();
}

void CallbackThreadRunner::start() {
    Poco::Mutex::ScopedLock guard(_lock);
    if (_running)
        return;
    const std::shared_ptr<CallbackThread::Shared>& shared = _runnable->_shared;

    // Started again from inside a run that was asked to stop (a listener that closes and reopens
    // on its own worker): that run simply goes on instead of a second one beside it.
    if (shared->isOwnRunActive()) {
        int expected = CallbackThread::StopRequested;
        shared->state.compare_exchange_strong(expected, CallbackThread::Running);
        _stoppedConnection = shared->stoppedSignal.connect([this] { onStopped(); });
        _running = true;
        return;
    }
    // A run that outlived an earlier stop must end first: two runs of one loop would share its
    // state and handshakes.
    shared->waitRunEnded();
    releaseThread();

    _stoppedConnection = shared->stoppedSignal.connect([this] { onStopped(); });
    shared->state.exchange(CallbackThread::NotRunning);
    resetEvent(shared->startedEvent);
    resetEvent(shared->stoppedEvent);
    // Marked running before the launch: a run that ends by itself right after its first call
    // clears the mark in onStopped, possibly before the start handshake is seen here.
    _running = true;
    try {
        auto thread = _useThreadPool ? nullptr : std::make_shared<Poco::Thread>(_runnable->getName());
        CallbackThread::Shared::launch(shared, thread);
        _thread = std::move(thread);
    } catch (...) {
        _running = false;
        _stoppedConnection.disconnect();
        throw;
    }
    _runnable->waitStartSync(StartSyncMs);
}

void CallbackThreadRunner::stop(const std::function<void()>& wakeIdleWait) {
    Poco::Mutex::ScopedLock guard(_lock);
    if (!_running)
        return;
    _stoppedConnection.disconnect();
    _runnable->requestStop();
    if (wakeIdleWait)
        wakeIdleWait();
    _runnable->waitStopSync(StopSyncMs);
    if (_useThreadPool) {
        getThreadPool().collect();
    } else if (_thread) {
        if (!_thread->tryJoin(JoinMs))
            writeLog(Poco::Message::PRIO_ERROR, "Unable to join thread [id {}, name {}]", _runnable->getId(),
                _runnable->getName());
        _thread.reset();
    }
    _running = false;
}

void CallbackThreadRunner::releaseThread() {
    // The own thread of a run that has ended is joined first: Poco frees the thread's data with the
    // handle, and the thread still uses it for its very last steps.
    if (_thread && Poco::Thread::current() != _thread.get())
        _thread->join();
    _thread.reset();
}

bool CallbackThreadRunner::isRunning() const {
    return _running;
}

void CallbackThreadRunner::onStopped() {
    _stoppedConnection.disconnect();
    if (_useThreadPool)
        getThreadPool().collect();
    _running = false;
}

ActiveFunction::ActiveFunction(Function function, int periodMs, const std::string& name, bool useThreadPool)
    : _function(std::move(function)),
      _thread([this] { run(); }, periodMs, name),
      _runner(_thread, false, useThreadPool) {}

ActiveFunction::~ActiveFunction() = default;

void ActiveFunction::start() {
    _runner.start();
}

void ActiveFunction::start(int periodMs) {
    _thread.setPeriod(periodMs);
    _runner.start();
}

void ActiveFunction::stop(const std::function<void()>& wakeIdleWait) {
    _runner.stop(wakeIdleWait);
}

bool ActiveFunction::isRunning() const {
    return _runner.isRunning();
}

void ActiveFunction::run() {
    if (_function)
        _function(*this);
}

CallbackThread& ActiveFunction::getThread() {
    return _thread;
}

Poco::ThreadPool& getThreadPool() {
    // Kept for the life of the process: pool threads may still be in use while statics go away.
    static Poco::ThreadPool* pool = new Poco::ThreadPool(2, 500, 60);
    return *pool;
}

void startTimer(Poco::Timer& timer, const Poco::AbstractTimerCallback& callback) {
    timer.start(callback, Poco::Thread::PRIO_NORMAL, getThreadPool());
}

}  // namespace vormek::connector
