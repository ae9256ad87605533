// The interface going while the main window reads a module through it: the tool's tunnelling port
// and the simulated module are two tunnel clients of one knxd, and knxd is frozen or stopped while
// the read waits for the module's slow answers. Nothing reaches either side from then on, so only
// the tunnel's own time-outs (its heartbeat) tell the loss. The read ends when they do, and its box
// tells the loss alone: nothing the read met after the loss is blamed on the module.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "core/KnxAddressSmallWidget.h"
#include "support/Knxd.h"
#include "support/WindowFixture.h"
#include "support/device/KnxdModule.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace talvo::test {
namespace {

// The boxes, with the moment each was shown on the clock the test started.
class TimedDialogs : public RecordingDialogs
{
public:
    explicit TimedDialogs(const QElapsedTimer& clock) : _clock(clock) {}

    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        shownAt = _clock.elapsed();
        return RecordingDialogs::critical(parent, title, text, buttons, defaultButton);
    }

    qint64 shownAt = -1;

private:
    const QElapsedTimer& _clock;
};

enum class Loss { Frozen, Stopped };

class InterfaceLossThroughKnxd : public WindowFixture, public ::testing::WithParamInterface<Loss>
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
        remoteKivo = std::make_unique<KivoModule>(remote, KivoProfile::Module5A0);
        attachment = std::make_unique<KnxdModule>(remote, knxd->address(), knxd->port());
        makeWindow();
        port = std::make_shared<vormek::access::TunnelingPort>();
        port->setIpAddress(knxd->address());
        port->setServerPort(knxd->port());
        port->setProperty(vormek::access::keys::NetworkInterface, knxd->address());
        auto* manager = qcl::MultiAccessPortManager::instance();
        portId = manager->addUserPort(ConnectorPtr(port));
        manager->open(portId);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }, 20000));
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(attachment->address());
    }

    void TearDown() override
    {
        if (knxd)
            knxd->thaw();
        attachment.reset();
    }

    void takeAway()
    {
        if (GetParam() == Loss::Frozen)
            knxd->freeze();
        else
            knxd->stop();
    }

    SimulatedModule remote{0x1105};
    std::unique_ptr<Knxd> knxd;
    std::unique_ptr<KivoModule> remoteKivo;
    std::unique_ptr<KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port;
};

// The module answers each request 1.5 s late; the server goes 3 s into the read, while the read
// waits for an answer. The tunnel tells the loss by its heartbeat: after 2.5 to 5 s without traffic
// it asks, and gives up after three unanswered requests 6 s apart; the read ends with that verdict,
// not after time-outs of its own later steps (3 s and more), and the box says that the connection
// to the interface was lost, and nothing more. The port's close reaches the window as a queued
// signal, which may come just after the box: the box is shown within 2 s of it, before or after.
TEST_P(InterfaceLossThroughKnxd, TheReadEndsWithTheTunnelsVerdictAndTellsTheLossAlone)
{
    QElapsedTimer clock;
    clock.start();
    TimedDialogs boxes(clock);
    Faults faults;
    faults.answerDelay = std::chrono::milliseconds(1500);
    remote.setFaults(faults);
    qint64 lostAt = -1;
    qint64 closedAt = -1;
    QTimer::singleShot(3000, [&] {
        lostAt = clock.elapsed();
        takeAway();
    });
    QObject::connect(qcl::MultiAccessPortManager::instance(), qOverload<int>(&qcl::MultiAccessPortManager::closed),
                     window.get(), [&](int id) {
                         if (id == portId && closedAt < 0)
                             closedAt = clock.elapsed();
                     });
    clickRead();

    ASSERT_GE(lostAt, 0) << "the read ended before the server went";
    ASSERT_EQ(boxes.dialogs().size(), 1u);
    EXPECT_EQ(boxes.dialogs()[0].kind, "critical");
    EXPECT_EQ(boxes.dialogs()[0].title, "Exception");
    EXPECT_EQ(boxes.dialogs()[0].text.toStdString(), "Connection to the interface lost: " + port->getDescription());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedAt >= 0; }, 5000)) << "the port's close never reached the window";
    EXPECT_LT(closedAt - lostAt, 30000);
    EXPECT_LE(std::abs(boxes.shownAt - closedAt), 2000);
    EXPECT_FALSE(window->centralWidget()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Server, InterfaceLossThroughKnxd, ::testing::Values(Loss::Frozen, Loss::Stopped),
                         [](const ::testing::TestParamInfo<Loss>& info) {
                             return info.param == Loss::Frozen ? "Frozen" : "Stopped";
                         });

}  // namespace
}  // namespace talvo::test
