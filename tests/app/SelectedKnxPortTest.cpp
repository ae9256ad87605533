// The open port the device procedures take, while the SDK's threads report port events: taking it
// again and again leaves nothing behind (LeakSanitizer looks at once, in the builds that have it).
#include "app/SelectedKnxPort.h"
#include "support/LeakCheck.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SelectedKnxPort, TakingThePortWhileTheSdkReportsLeavesNothingBehind)
{
    auto* manager = qcl::MultiAccessPortManager::instance();
    std::atomic<bool> done{false};
    // As the SDK's notification threads do: the manager's signals, emitted off the GUI thread.
    std::thread reports([&] {
        while (!done) {
            emit manager->propertyModified(1);
            emit manager->opened(1, false);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int taken = 0;
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_THROW(talvo::selectedKnxPort(), Poco::Exception);  // no port is open
        ++taken;
    }
    done = true;
    reports.join();
    QCoreApplication::processEvents();
    EXPECT_GT(taken, 100);
#ifdef TALVO_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

}  // namespace
