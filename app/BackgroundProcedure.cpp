#include "app/BackgroundProcedure.h"

#include "app/device/ProcedureExceptions.h"

#include <QEventLoop>
#include <QProgressDialog>

#include <algorithm>
#include <exception>
#include <thread>

namespace talvo {

namespace {

// Where the command's progress stands while its procedure runs: past the 40 % set before it,
// short of the 100 % set after it.
constexpr int FirstValue = 40;
constexpr int LastValue = 99;

// The report of the procedure's steps, handed to the progress dialog on the GUI thread. The
// dialog outlives the procedure; a report still queued when it goes is dropped with it.
TargetDevice::StepReport progressReport(QProgressDialog* progress)
{
    if (!progress)
        return {};
    return [progress](std::size_t done, std::size_t total) {
        if (total == 0)
            return;
        const int value = FirstValue + static_cast<int>((LastValue - FirstValue) * std::min(done, total) / total);
        QMetaObject::invokeMethod(
            progress,
            [progress, value] {
                if (progress->value() < value)
                    progress->setValue(value);
            },
            Qt::QueuedConnection);
    };
}

// A failure of a procedure whose port closed meanwhile says that the interface went.
[[noreturn]] void raiseFailure(const std::exception_ptr& failure, const TargetDevice::KnxPortPtr& port)
{
    if (!port || port->isOpen())
        std::rethrow_exception(failure);
    const std::string text = port->getDescription() + "\n" + failureText(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const Poco::Exception& e) {
        throw InterfaceLostException(text, e);
    } catch (...) {
        throw InterfaceLostException(text);
    }
}

}  // namespace

void runInBackground(
    const TargetDevice::KnxPortPtr& port, const BackgroundProcedure& procedure, QProgressDialog* progress)
{
    const TargetDevice::StepReport report = progressReport(progress);
    QEventLoop waiting;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            procedure(report);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    waiting.exec();
    worker.join();
    if (failure)
        raiseFailure(failure, port);
}

}  // namespace talvo
