// Test tools for the bus monitor model's intake thread. The waits give up once ProbePatience has run
// out (false); only waitForRows runs the GUI thread's events.
#pragma once

#include "support/ProbePatience.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <thread>

namespace talvo::test {

// Until the intake thread holds no more than the given number of telegrams.
inline bool waitForIntakeBacklog(const qcl::BusMonitorModel& model, std::size_t most)
{
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    while (model.intakeBacklog() > most) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until the intake thread has numbered and queued every telegram handed to it, so that the next run
// of the events inserts them all.
inline bool waitForIntake(const qcl::BusMonitorModel& model)
{
    return waitForIntakeBacklog(model, 0);
}

// Until every telegram handed to the model is in the table: the GUI thread's events run, the table
// growing at most every InsertIntervalMs.
inline bool waitForRows(qcl::BusMonitorModel& model)
{
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    while (model.hasPendingTelegrams()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For a producer that delivers faster than a port: until the intake is no more than half full, so
// that no telegram of the producer finds it full.
inline bool waitForIntakeRoom(const qcl::BusMonitorModel& model)
{
    return waitForIntakeBacklog(model, qcl::BusMonitorModel::MaxIntakeRows / 2);
}

}  // namespace talvo::test
