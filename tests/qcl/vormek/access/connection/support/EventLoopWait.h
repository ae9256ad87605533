// Waits, running the GUI thread's event loop, until a condition holds: the ports report on their
// own threads and reach Qt receivers through queued calls. Gives up after a generous bound so that
// a fault fails the test instead of hanging it.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace talvo::test {

template <class Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace talvo::test
