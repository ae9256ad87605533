/*
 * Tests for the multi-port packet path, the port-selection holder and its bar and button views,
 * all run against the shared port manager with test ports. Each test fills the manager by a scan
 * of named ports or by user ports, builds a holder or view, then checks which port actions are
 * checked, which port openPort returns, and how packets reach the callback or the signal. Threads
 * that deliver packets check that callbacks do not overlap and that a holder can be destroyed
 * during a delivery. Every asynchronous wait goes through waitUntil.
 */
#include "vormek/access/connection/AccessPortSelectHolder.h"
#include "vormek/access/connection/AccessPortSelectViews.h"

#include "support/EventLoopWait.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QAction>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using qcl::AccessPortSelectHolder;
using qcl::MultiAccessPort;
using talvo::test::blacklistableText;
using talvo::test::scanSharedManager;
using talvo::test::sharedManager;
using talvo::test::TestPort;
using talvo::test::waitUntil;

namespace {

// The manager's id for a port, read from its "port.id" property; open, close and addToBlacklist
// take this id.
int idOf(const ConnectorPtr& port)
{
    return port->getProperty("port.id").convert<int>();
}

// Texts of the checked port actions, in the holder's order; separators are not port actions, so
// they never show up here.
QStringList checkedTexts(const AccessPortSelectHolder& holder)
{
    QStringList texts;
    for (QAction* action : holder.portActions())
        if (action->isChecked())
            texts.append(action->text());
    return texts;
}

// Counts the group's actions that are not port actions. For A, X and U with one separator, the
// group has 4 actions and portActions 3, so 4 - 3 = 1.
int separators(AccessPortSelectHolder& holder)
{
    return holder.actionGroup().actions().size() - static_cast<int>(holder.portActions().size());
}

TEST(MultiAccessPort, DeliversThroughTheCallbackOrTheSignal)
{
    auto& manager = sharedManager();
    auto first = TestPort::make("A");
    auto second = TestPort::make("B");
    const int firstId = manager.addUserPort(first);
    const int secondId = manager.addUserPort(second);
    manager.open(firstId);
    manager.open(secondId);

    MultiAccessPort multiPort;
    QSignalSpy errors(&multiPort, &MultiAccessPort::error);
    multiPort.addAccessPort(firstId);
    multiPort.addAccessPort(firstId);  // one subscription only
    multiPort.addAccessPort(secondId);
    // 99 is not a manager id and 98 was never added, so the test expects two errors in this order;
    // the duplicate add above raises none.
    multiPort.addAccessPort(99);
    multiPort.removeAccessPort(98);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0][0].toString(), "Invalid Access Port Index");
    EXPECT_EQ(errors[1][0].toString(), "Exception: Unable to find access port");
    // Both ports are open, and the first one added is expected back.
    EXPECT_EQ(multiPort.openPort(true), first);

    // Two ports delivering at once: the callback never runs twice at the same time.
    std::atomic<int> inside{0};
    std::atomic<int> delivered{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> wrongPortIds{0};
    QSignalSpy indications(&multiPort, &MultiAccessPort::packetIndication);
    // While a callback is set, packets go to it and not to packetIndication, which is why the spy
    // stays empty below.
    multiPort.setPacketCallback([&](PacketPtr packet, int direction) {
        // fetch_add returns the count before this call, so a nonzero value means another delivery
        // was still inside the callback.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        // Each packet names the port it came from: the first port sends as received, the second as sent.
        const auto described = packet->toPropertyCollection();
        // The first thread delivers with direction 0 and the second with 1, so the direction tells
        // which port id the packet must carry.
        if (described.getProperty("port.id", -1).convert<int>() != (direction == 0 ? firstId : secondId))
            ++wrongPortIds;
        // The yield widens the window in which a second delivery could enter.
        std::this_thread::yield();
        inside.fetch_sub(1);
        ++delivered;
    });
    constexpr int perPort = 200;
    std::thread a([&] { for (int i = 0; i < perPort; ++i) first->deliverPacket(0); });
    std::thread b([&] { for (int i = 0; i < perPort; ++i) second->deliverPacket(1); });
    a.join();
    b.join();
    // The two threads send 2 × 200 = 400 packets, and delivery may finish after the joins, so the
    // test waits for all 400.
    ASSERT_TRUE(waitUntil([&] { return delivered == 2 * perPort; }));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(wrongPortIds, 0);
    EXPECT_EQ(indications.size(), 0);

    // Clearing the callback sends later packets to the signal, so one delivery gives exactly one
    // indication.
    multiPort.setPacketCallback({});
    first->deliverPacket(0);
    EXPECT_TRUE(waitUntil([&] { return indications.size() == 1; }));

    multiPort.clearAccessPorts();
    // With no ports left, openPort(false) yields null and openPort(true) throws.
    EXPECT_EQ(multiPort.openPort(false), nullptr);
    EXPECT_THROW(multiPort.openPort(true), Poco::Exception);
}

// The bus monitor's Interface column: every packet names the port it came through, received or
// sent, whatever connector inside the port stamped it first.
TEST(MultiAccessPort, EveryPacketNamesItsPort)
{
    auto& manager = sharedManager();
    auto port = TestPort::make("10.201.0.1 (0.0.2) talvo-test");
    const int portId = manager.addUserPort(port);
    manager.open(portId);
    MultiAccessPort multiPort;
    multiPort.addAccessPort(portId);
    std::mutex lock;
    std::vector<std::string> names;
    multiPort.setPacketCallback([&](PacketPtr packet, int) {
        std::lock_guard<std::mutex> guard(lock);
        names.push_back(packet->getConnectorDescription());
    });
    // The three packets are stamped "Connector", stamped "0.0.2", and left unstamped; each must
    // end up with the port's own description.
    port->deliverPacket(0, "Connector");
    port->deliverPacket(1, "0.0.2");
    port->deliverPacket(0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return names.size() == 3;
    }));
    EXPECT_EQ(names, std::vector<std::string>(3, "10.201.0.1 (0.0.2) talvo-test"));
}

TEST(AccessPortSelectHolder, DefaultsSelectEveryListedPort)
{
    auto& manager = sharedManager();
    const QString blacklisted = QString::fromStdString(blacklistableText("X"));
    // The scan lists A, then the blacklistable X, and U is added as a user port; X is not
    // blacklisted yet, so the holder lists and checks it.
    scanSharedManager({"A", blacklisted.toStdString()});
    const int userId = manager.addUserPort(TestPort::make("U"));
    AccessPortSelectHolder holder;
    EXPECT_EQ(checkedTexts(holder), QStringList({"A", blacklisted, "U"}));
    EXPECT_EQ(separators(holder), 1);  // scanned KNX ports, then the user ports
    try
    {
        holder.openPort(true);
        FAIL();
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "Unable to find an open access port");
    }
    QSignalSpy opened(&holder, &AccessPortSelectHolder::opened);
    manager.open(userId);
    // enumeratedPorts()[1] is X. U is opened first, but openPort(true) is expected to return X,
    // which comes before U in the holder's list.
    const int secondId = idOf(manager.enumeratedPorts()[1]);
    manager.open(secondId);
    ASSERT_TRUE(waitUntil([&] { return opened.size() >= 2; }));
    EXPECT_EQ(idOf(holder.openPort(true)), secondId);
    EXPECT_TRUE(opened.last()[0].toBool());
    EXPECT_TRUE(holder.portActions()[1]->font().bold());

    // A blacklisted port has no action and is not selected.
    manager.addToBlacklist(secondId);
    EXPECT_EQ(checkedTexts(holder), QStringList({"A", "U"}));
    // With X blacklisted, U is the only open port still selected.
    EXPECT_EQ(idOf(holder.openPort(true)), userId);

    // Without auto select, a rebuild selects nothing.
    holder.setAutoSelect(false);
    holder.deselectAll();
    EXPECT_EQ(checkedTexts(holder), QStringList());
    // Without auto select, a rebuild keeps the empty selection rather than checking every port
    // again.
    holder.updateActions();
    EXPECT_EQ(checkedTexts(holder), QStringList());
    holder.selectAll();
    EXPECT_EQ(checkedTexts(holder), QStringList({"A", "U"}));
}

TEST(AccessPortSelectHolder, ExclusiveSelectionFollowsTheText)
{
    sharedManager();
    // This holder lists no ports, so with exclusive mode on, the rebuild leaves its group empty.
    AccessPortSelectHolder empty;
    empty.setExclusive(true);
    empty.updateActions();
    EXPECT_TRUE(empty.actionGroup().actions().isEmpty());

    scanSharedManager({"A", "B"});
    AccessPortSelectHolder holder;
    holder.setExclusive(true);
    holder.updateActions();  // the text checked last while every port was selected
    EXPECT_EQ(checkedTexts(holder), QStringList({"B"}));
    // In exclusive mode, checking one port action unchecks the other.
    holder.portActions()[0]->setChecked(true);
    EXPECT_EQ(checkedTexts(holder), QStringList({"A"}));
    holder.portActions()[1]->setChecked(true);
    EXPECT_EQ(checkedTexts(holder), QStringList({"B"}));
    // selectAll and deselectAll do not change an exclusive selection; B stays checked.
    holder.selectAll();
    holder.deselectAll();
    EXPECT_EQ(checkedTexts(holder), QStringList({"B"}));

    // A new scan gives new ids; the same text is selected again.
    scanSharedManager({"A", "B"});
    EXPECT_EQ(checkedTexts(holder), QStringList({"B"}));

    // In programming mode the text differs: the first port is taken instead.
    QSignalSpy modified(&holder, &AccessPortSelectHolder::propertyModified);
    // Setting programming mode changes the second port's text to "B (P)". The remembered text "B"
    // then matches no port, so the rebuild falls back to A.
    auto second = qcl::MultiAccessPortManager::instance()->enumeratedPorts().at(1);
    second->setProperty("knx.programming_mode", true);
    ASSERT_TRUE(waitUntil([&] { return modified.size() == 1; }));
    EXPECT_EQ(holder.portActions()[1]->text(), "B (P)");
    holder.updateActions();
    EXPECT_EQ(checkedTexts(holder), QStringList({"A"}));
}

TEST(AccessPortSelectHolder, ExclusiveScanWithUserPortsSelectsTheFirstUserPort)
{
    auto& manager = sharedManager();
    scanSharedManager({"A"});
    manager.addUserPort(TestPort::make("U1"));
    manager.addUserPort(TestPort::make("U2"));
    AccessPortSelectHolder holder;
    holder.setExclusive(true);
    holder.updateActions();
    // After A is checked, a rescan with user ports present is expected to select U1 and not A
    // again.
    holder.portActions()[0]->setChecked(true);
    EXPECT_EQ(checkedTexts(holder), QStringList({"A"}));
    scanSharedManager({"A"});
    EXPECT_EQ(checkedTexts(holder), QStringList({"U1"}));
}

TEST(AccessPortSelectViews, BarAndButtonShowTheHoldersActions)
{
    auto& manager = sharedManager();
    scanSharedManager({"A"});
    const int userId = manager.addUserPort(TestPort::make("U"));
    manager.open(userId);

    qcl::AccessPortSelectButton button;
    EXPECT_EQ(button.actions().size(), 4 + 3);  // three commands, separator, A, separator, U
    button.setSelectionMode(true, false);
    EXPECT_EQ(button.actions().size(), 3);  // the ports only

    qcl::AccessPortSelectBar bar;
    // The bar shares the button's holder, so its tool bar shows the same three actions: A, a
    // separator and U.
    bar.setHolder(button.holder());
    EXPECT_EQ(bar.toolBar()->actions().size(), 3);
    for (QAction* action : button.holder()->portActions())
        EXPECT_EQ(bar.toolBar()->widgetForAction(action)->objectName(), "captureAccessPortButton_");
    // portActions()[1] is U, opened above, so its button starts with isOpen set; onOpened with
    // false clears it.
    QWidget* userButton = bar.toolBar()->widgetForAction(button.holder()->portActions()[1]);
    EXPECT_TRUE(userButton->property("isOpen").toBool());
    bar.onOpened(userId, false);
    EXPECT_FALSE(userButton->property("isOpen").toBool());

    for (QWidget* view : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&button)})
    {
        // onScan is invoked by name with a progress value. The view stays disabled at 0 and at 50
        // and is enabled again only at 100.
        QMetaObject::invokeMethod(view, "onScan", Q_ARG(int, 0));
        EXPECT_FALSE(view->isEnabled());
        QMetaObject::invokeMethod(view, "onScan", Q_ARG(int, 50));
        EXPECT_FALSE(view->isEnabled());
        QMetaObject::invokeMethod(view, "onScan", Q_ARG(int, 100));
        EXPECT_TRUE(view->isEnabled());
    }
}

// Holders come and go while a selected port streams packets: no delivery runs in a freed one.
TEST(AccessPortSelectHolder, DestructionWaitsForADeliveryInProgress)
{
    auto& manager = sharedManager();
    auto port = TestPort::make("S");
    manager.open(manager.addUserPort(port));
    // The stream thread delivers packets without pause until the loop ends, so holders are created
    // and destroyed while deliveries are under way.
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        while (streaming)
            port->deliverPacket(0);
    });
    for (int i = 0; i < 200; ++i)
    {
        auto holder = std::make_unique<AccessPortSelectHolder>();
        std::atomic<int> seen{0};
        // The callback captures seen, which is destroyed at the end of each round, so destroying
        // the holder must wait for any delivery already inside the callback.
        holder->multiAccessPort().setPacketCallback([&seen](PacketPtr, int) { ++seen; });
        QCoreApplication::processEvents();
        holder.reset();
    }
    streaming = false;
    stream.join();
}

}  // namespace
