// The widgets and selections that follow the port manager come and go while a port reports on a
// thread of the SDK, as bars do while a bus is busy: none of them leaves anything behind
// (LeakSanitizer looks at once after each kind, in the builds that have it).
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/AccessPortSelectHolder.h"
#include "vormek/access/connection/AccessPortSelectViews.h"

#include "support/LeakCheck.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

using talvo::test::blacklistableText;
using talvo::test::scanSharedManager;
using talvo::test::sharedManager;
using talvo::test::TestPort;

namespace {

struct Receiver
{
    const char* name;
    // Enough for several losses of each kind had the signals left the manager on the SDK's thread
    // (one round in 20 to 75 lost a connection then); bars are slow to make.
    int rounds;
    std::function<std::unique_ptr<QObject>()> make;
};

void PrintTo(const Receiver& receiver, std::ostream* out)
{
    *out << receiver.name;
}

template <class Kind>
Receiver receiver(const char* name, int rounds)
{
    return {name, rounds, [] { return std::unique_ptr<QObject>(std::make_unique<Kind>()); }};
}

class ReceiversWhileReporting : public ::testing::TestWithParam<Receiver>
{
};

TEST_P(ReceiversWhileReporting, ComeAndGoAndLeaveNothingBehind)
{
    auto& manager = sharedManager();
    // A blacklisted port: the receivers list none of its kind, so what it reports costs them
    // little and the GUI thread keeps up with the stream.
    auto port = TestPort::make(blacklistableText("Reporting while receivers go"));
    const int id = manager.addUserPort(port);
    manager.addToBlacklist(id);

    std::atomic<bool> done{false};
    std::atomic<int> round{0};
    // As the port's notification thread does: property changes and opens, each repeated by the
    // manager as its signals (propertyModified, both opened). A burst per round, started as the
    // round's receiver goes, so that the GUI thread never falls behind the reports.
    std::thread reports([&] {
        int reported = 0;
        while (!done)
        {
            if (round == reported)
            {
                std::this_thread::yield();
                continue;
            }
            reported = round;
            for (int i = 0; i < 8; ++i)
            {
                port->getEventSignal()(12);
                port->getEventSignal()(2);
            }
        }
    });
    for (int i = 0; i < GetParam().rounds; ++i)
    {
        std::unique_ptr<QObject> receiver = GetParam().make();
        QCoreApplication::processEvents();
        ++round;
        receiver.reset();
        QCoreApplication::processEvents();
    }
    done = true;
    reports.join();
    QCoreApplication::processEvents();
    // A button bar asks for a scan 200 ms after it is made: those scans end before the next test.
    QTest::qWait(300);
    scanSharedManager({});
    manager.removeUserPort(id);
#ifdef TALVO_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, ReceiversWhileReporting,
    ::testing::Values(receiver<qcl::AccessPortSelectHolder>("SelectHolder", 300),
                      receiver<qcl::AccessPortSelectBar>("SelectBar", 300),
                      receiver<qcl::AccessPortSelectButton>("SelectButton", 300),
                      receiver<qcl::AccessPortButtonBar>("ButtonBar", 200)),
    [](const ::testing::TestParamInfo<Receiver>& info) { return std::string(info.param.name); });

}  // namespace
