#include "app/BackgroundProcedure.h"

#include "app/device/ProcedureExceptions.h"
#include "services/ServicesException.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

namespace {

// Where the command's progress stands while its procedure runs: past the 40 % set before it,
// short of the 100 % set after it.
constexpr int FirstValue = 40;
constexpr int LastValue = 99;

// How often the waiting GUI thread looks at the procedure (its end, its progress), at its port and
// at the procedures given up, and how long a procedure may run on after its port closed. The
// procedure's thread only sets atomics: nothing crosses to the GUI thread but by these looks.
constexpr int WatchIntervalMs = 20;
constexpr qint64 AfterCloseMs = 500;

// One procedure on its thread, shared by the thread and the GUI thread that waits for it.
struct Job
{
    BackgroundProcedure procedure;
    std::exception_ptr failure;
    std::atomic<int> progress{FirstValue};
    std::atomic<bool> finished{false};
    std::atomic<bool> givenUp{false};
};

struct GivenUp
{
    std::shared_ptr<Job> job;
    std::thread thread;
};

std::mutex givenUpLock;
std::vector<GivenUp> givenUpProcedures;

// Runs the local event loop until done() holds, looking every WatchIntervalMs.
void waitUntil(QEventLoop& waiting, const std::function<bool()>& done)
{
    QTimer watch;
    watch.setInterval(WatchIntervalMs);
    QObject::connect(&watch, &QTimer::timeout, &waiting, [&waiting, &done] {
        if (done())
            waiting.quit();
    });
    watch.start();
    while (!done())
        waiting.exec();
}

// Joins the procedures given up that have ended; waits in the event loop for those still running,
// so that no two procedures meet on a port.
void finishGivenUp(QEventLoop& waiting)
{
    std::vector<GivenUp> ended;
    waitUntil(waiting, [&ended] {
        std::lock_guard<std::mutex> guard(givenUpLock);
        const auto running = std::partition(givenUpProcedures.begin(), givenUpProcedures.end(),
            [](const GivenUp& given) { return !given.job->finished; });
        std::move(running, givenUpProcedures.end(), std::back_inserter(ended));
        givenUpProcedures.erase(running, givenUpProcedures.end());
        return givenUpProcedures.empty();
    });
    for (GivenUp& given : ended)
        given.thread.join();
}

// A failure of a procedure whose port closed meanwhile says that the interface went, and that
// alone: what the procedure met once the interface had gone (no answer, a closed port) follows
// from the loss and tells nothing about the module, so neither its text nor the failure itself
// (where the window would look for the module's answers) comes along. A stopped write keeps its
// record of what it wrote before.
[[noreturn]] void raiseFailure(const std::exception_ptr& failure, const TargetDevice::KnxPortPtr& port)
{
    if (!port || port->isOpen())
        std::rethrow_exception(failure);
    std::string text = port->getDescription();
    try {
        std::rethrow_exception(failure);
    } catch (const WriteStoppedException& e) {
        text += "\n" + e.displayText();
    } catch (...) {
    }
    throw InterfaceLostException(text);
}

}  // namespace

void runInBackground(
    const TargetDevice::KnxPortPtr& port, const BackgroundProcedure& procedure, QProgressDialog* progress)
{
    QEventLoop waiting;
    finishGivenUp(waiting);

    auto job = std::make_shared<Job>();
    job->procedure = procedure;
    std::thread thread([job] {
        try {
            job->procedure([&job](std::size_t done, std::size_t total) {
                if (job->givenUp)
                    throw vormek::services::OperationCancelledException();
                if (total > 0)
                    job->progress = FirstValue
                        + static_cast<int>((LastValue - FirstValue) * std::min(done, total) / total);
            });
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->finished = true;
    });

    QElapsedTimer closed;
    waitUntil(waiting, [&] {
        if (progress && job->progress > progress->value())
            progress->setValue(job->progress);
        if (port && !port->isOpen() && !closed.isValid())
            closed.start();
        return job->finished || (closed.isValid() && closed.elapsed() >= AfterCloseMs);
    });
    if (job->finished) {
        thread.join();
        if (job->failure)
            raiseFailure(job->failure, port);
        return;
    }
    job->givenUp = true;
    {
        std::lock_guard<std::mutex> guard(givenUpLock);
        givenUpProcedures.push_back({job, std::move(thread)});
    }
    throw ProcedureGivenUpException(port->getDescription()
        + "\nThe command did not end after the interface went; what it did before is not known.");
}

void joinGivenUpProcedures()
{
    std::vector<GivenUp> given;
    {
        std::lock_guard<std::mutex> guard(givenUpLock);
        given.swap(givenUpProcedures);
    }
    for (GivenUp& procedure : given)
        procedure.thread.join();
}

}  // namespace talvo
