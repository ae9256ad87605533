// The port manager and tool bar against a real KNXnet/IP server: a scan with only tunnelling enabled
// finds knxd by its search, the server's button opens and closes the tunnel, and a server that goes
// away ends the session as terminated, with the port closed and its button unchecked. Every wait is
// bounded (waitUntil); the fixture closes the ports before knxd stops.
// The SDK's headers come before Qt's, whose "slots" macro they would meet.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/KnxNetIpTimings.h"
#include "vormek/access/connection/AccessPortButtonBar.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/EventLoopWait.h"
#include "support/Knxd.h"
#include "support/SharedManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using talvo::test::Knxd;
using talvo::test::waitUntil;

namespace {

constexpr const char* Tunnelling = "knx.ip.tunneling";

QAction* buttonOf(const qcl::AccessPortButtonBar& bar, int portId)
{
    for (QAction* action : bar.actions())
        if (action->isCheckable() && action->data().toInt() == portId)
            return action;
    return nullptr;
}

class PortManagerKnxd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
        manager = &talvo::test::sharedManager();
        manager->enablePortType(Tunnelling);
        manager->setSearchPort(knxd->port());
    }

    // Closed while knxd still answers; the rest is put back after the test (SharedManager.h).
    void TearDown() override
    {
        if (manager)
            manager->close();
    }

    std::string shownBoxes() const
    {
        std::string texts;
        for (const auto& box : dialogs.dialogs())
            texts += (box.title + ": " + box.text).toStdString() + "\n";
        return texts;
    }

    std::unique_ptr<Knxd> knxd;
    qcl::MultiAccessPortManager* manager = nullptr;
    talvo::test::RecordingDialogs dialogs;
};

TEST_F(PortManagerKnxd, ScanFindsTheServerItsButtonOpensAndClosesAndAStoppedServerEndsTerminated)
{
    qcl::AccessPortButtonBar bar;
    talvo::test::scanSharedManager({});
    const auto found = manager->enumeratedPorts();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->getPortType(), Tunnelling);
    const int portId = found.front()->getProperty("port.id").convert<int>();
    // Heartbeats every few hundred milliseconds, so that the server's end is noticed within a second.
    vormek::access::KnxNetIpTimings quick;
    quick.heartbeatTickMs = 100;
    quick.quietIntervalMs = 200;
    quick.connectionStateResponseMs = 300;
    quick.disconnectResponseMs = 300;
    auto port = std::dynamic_pointer_cast<vormek::access::TunnelingPort>(found.front());
    ASSERT_NE(port, nullptr);
    port->setConnectionTimings(quick);

    QAction* button = buttonOf(bar, portId);
    ASSERT_NE(button, nullptr);
    // An open runs in the background; the port buttons take clicks again once its end is handled.
    const auto openAndDone = [&] { return manager->isOpen(portId) && button->isChecked() && button->isEnabled(); };
    button->trigger();
    ASSERT_TRUE(waitUntil(openAndDone)) << shownBoxes();
    button->trigger();
    EXPECT_TRUE(waitUntil([&] { return !manager->isOpen(portId) && !button->isChecked(); }));

    QSignalSpy terminated(manager, &qcl::MultiAccessPortManager::terminated);
    button->trigger();
    ASSERT_TRUE(waitUntil(openAndDone));
    knxd->stop();
    EXPECT_TRUE(waitUntil([&] { return !terminated.isEmpty() && !manager->isOpen(portId) && !button->isChecked(); }));
    ASSERT_FALSE(terminated.isEmpty());
    EXPECT_EQ(terminated.front().front().toInt(), portId);
    EXPECT_TRUE(dialogs.dialogs().empty()) << shownBoxes();
}

}  // namespace
