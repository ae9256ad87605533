/*
 * Tests MultiAccessPortManager through a fixture whose manager uses its own AccessPortHolder. In
 * that fixture the SDK port types are disabled, only the TestPort type is enabled, and
 * TestPort::setFound decides what a scan finds. ManagerLog turns the emitted signals into text
 * lines. The tests wait on those lines, because port events, scans and background opens finish on
 * other threads and reach the GUI thread later. The tests cover how port events become signals,
 * packet direction, unknown ids, excluded types, how a scan replaces ports and keeps the
 * blacklist, and shutdown during a scan or a background open.
 */
#include "vormek/access/connection/MultiAccessPortManager.h"

#include "access/core/Exception.h"
#include "utility/PropertyAttributes.h"
#include "support/EventLoopWait.h"
#include "support/ManagerLog.h"
#include "support/TestPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using qcl::MultiAccessPortManager;
using talvo::test::ManagerLog;
using talvo::test::TestPort;
using talvo::test::waitUntil;

namespace {

// A manager of its own over a fresh holder, scanning only the test port type.
class ManagerTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the manager exists before the log that is given
    // it.
    ManagerTest() : manager(new vormek::access::AccessPortHolder), log(manager)
    {
        TestPort::registerType();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            manager.disablePortType(type);
        manager.enablePortType(TestPort::TypeKey);
        // Starts each test with a scan that finds nothing, until a test sets its own list.
        TestPort::setFound({});
    }
    // The destructor body runs before the members are destroyed, so background work stops while
    // the log still exists.
    ~ManagerTest() override { manager.shutdown(); }

    void scanAndWait()
    {
        // Counts the existing scanFinished lines first, so the wait passes only on a new one.
        const int finished = log.lines.count("scanFinished");
        manager.scan();
        ASSERT_TRUE(waitUntil([&] { return log.lines.count("scanFinished") > finished; }));
    }

    MultiAccessPortManager manager;
    ManagerLog log;
};

TEST_F(ManagerTest, PortEventsBecomeSignalsInTheTableOrder)
{
    auto port = TestPort::make("A");
    const int id = manager.addUserPort(port);
    // Adding a user port logs "updated" first, then userPortAdded with the returned id.
    EXPECT_EQ(log.lines, QStringList({"updated", QStringLiteral("userPortAdded %1").arg(id)}));
    log.lines.clear();

    manager.open(id);
    const QString openedTrue = QStringLiteral("opened %1 true").arg(id);
    ASSERT_TRUE(waitUntil([&] { return log.has(openedTrue); }));
    // indexOf returns -1 when a line is missing, hence the check that opening was found before
    // comparing positions.
    const int opening = log.lines.indexOf(QStringLiteral("opening %1").arg(id));
    const int opened = log.lines.indexOf(QStringLiteral("opened %1").arg(id));
    EXPECT_GE(opening, 0);
    EXPECT_LT(opening, opened);
    EXPECT_LT(opened, log.lines.indexOf(openedTrue));

    // Codes the table does not name change nothing; 6 and 7 only inject a sent comment packet.
    log.lines.clear();
    for (unsigned long code : {8ul, 9ul, 10ul, 11ul, 13ul, 14ul, 17ul, 6ul, 7ul})
        port->raiseEvent(code);
    // Waits for the two expected packets, then runs the queue once more so that any extra signal
    // would break the exact comparison.
    ASSERT_TRUE(waitUntil([&] { return log.withoutPropertyChanges().size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.withoutPropertyChanges(), QStringList({QStringLiteral("packet %1 1 KNX bus connected").arg(id),
                                      QStringLiteral("packet %1 1 KNX bus disconnected").arg(id)}));

    // 5 terminated: the manager closes the port on the GUI thread.
    log.lines.clear();
    port->raiseEvent(5);
    const QString openedFalse = QStringLiteral("opened %1 false").arg(id);
    ASSERT_TRUE(waitUntil([&] { return log.has(openedFalse); }));
    // The terminated signal comes before the close sequence started in response to it.
    EXPECT_EQ(log.withoutPropertyChanges().first(), QStringLiteral("terminated %1").arg(id));
    EXPECT_LT(log.lines.indexOf(QStringLiteral("closing %1").arg(id)),
              log.lines.indexOf(QStringLiteral("closed %1").arg(id)));
    EXPECT_LT(log.lines.indexOf(QStringLiteral("closed %1").arg(id)), log.lines.indexOf(openedFalse));
    EXPECT_FALSE(manager.isOpen(id));

    log.lines.clear();
    // Removing the user port returns true and logs "updated" and then portRemoved.
    EXPECT_TRUE(manager.removeUserPort(id));
    EXPECT_EQ(log.lines, QStringList({"updated", "portRemoved"}));
}

TEST_F(ManagerTest, PacketsCarryThePortIdAndDirection)
{
    auto port = TestPort::make("A");
    const int id = manager.addUserPort(port);
    manager.open(id);
    // 0 and 1 become the direction field of the packet line, and the received packet is logged
    // before the sent one.
    port->deliverPacket(0);
    port->deliverPacket(1);
    const QString sent = QStringLiteral("packet %1 1 data").arg(id);
    ASSERT_TRUE(waitUntil([&] { return log.has(sent); }));
    EXPECT_LT(log.lines.indexOf(QStringLiteral("packet %1 0 data").arg(id)), log.lines.indexOf(sent));
}

TEST_F(ManagerTest, UnknownIdsAndEmptyPorts)
{
    // Unknown ids make these calls throw, while getPort returns null and close returns without
    // error.
    EXPECT_THROW(manager.open(42), Poco::Exception);
    EXPECT_THROW(manager.isOpen(42), Poco::Exception);
    EXPECT_THROW(manager.addToBlacklist(42), Poco::Exception);
    EXPECT_THROW(manager.isUserPort(42), Poco::Exception);
    EXPECT_EQ(manager.getPort(42), nullptr);
    manager.close(42);
    try
    {
        // A null ConnectorPtr is refused with code 0x1003 and the exact message checked below.
        manager.addUserPort(ConnectorPtr());
        FAIL();
    }
    catch (const vormek::access::UnsupportedPortTypeException& e)
    {
        EXPECT_EQ(e.message(), "Not drived from AccessPort");
        EXPECT_EQ(e.code(), 0x1003);
    }
    // An unknown type name is refused with the same exception type.
    EXPECT_THROW(manager.addUserPort(QString("no.such.type")), vormek::access::UnsupportedPortTypeException);
}

TEST_F(ManagerTest, PortTypesLeaveOutExcludedKeys)
{
    // The listed types include the SDK's routing type but not "mock".
    const auto initial = manager.portTypes();
    EXPECT_EQ(initial.count("knx.ip.routing"), 1u);
    EXPECT_EQ(initial.count("mock"), 0u);
    manager.addPortType("kivo.tcp.1x");  // not an SDK type: changes nothing
    EXPECT_EQ(manager.portTypes(), initial);
    // The TestPort type is accepted as an entry but stays out of the listed and allowed types.
    manager.addPortType(TestPort::TypeKey);
    EXPECT_EQ(manager.portTypes().count(TestPort::TypeKey), 0u);
    EXPECT_EQ(manager.allowedPortTypes(), std::set<std::string>());

    // An excluded type is not scanned, even while its entry is enabled.
    TestPort::setFound({"A"});
    scanAndWait();
    EXPECT_TRUE(manager.enumeratedPorts().empty());
}

TEST_F(ManagerTest, ScanClosesEverythingAndReplacesOnlyEnumeratedPorts)
{
    TestPort::setFound({"A", "B"});
    scanAndWait();
    auto found = manager.enumeratedPorts();
    ASSERT_EQ(found.size(), 2u);
    const int userId = manager.addUserPort(TestPort::make("U"));
    const int scannedId = found.front()->getProperty("port.id").convert<int>();
    manager.open(userId);
    manager.open(scannedId);
    // Blacklists B, the second port found.
    manager.addToBlacklist(found.back()->getProperty("port.id").convert<int>());
    EXPECT_TRUE(MultiAccessPortManager::isBlacklisted(found.back()));

    // B keeps its text and is marked again; C is new.
    TestPort::setFound({"B", "C"});
    log.lines.clear();
    // The scan closes both open ports before it returns, and its first three lines are "updated",
    // portRemoved and scanStarted.
    manager.scan();
    EXPECT_FALSE(manager.isOpen(userId));
    EXPECT_FALSE(found.front()->isOpen());
    EXPECT_EQ(log.lines.mid(0, 3), QStringList({"updated", "portRemoved", "scanStarted"}));
    ASSERT_TRUE(waitUntil([&] { return log.has("scanFinished"); }));
    const QStringList lines = log.withoutPropertyChanges();
    // The scan ends with "updated" followed by scanFinished.
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"updated", "scanFinished"}));

    EXPECT_TRUE(manager.hasPort(userId));
    EXPECT_TRUE(manager.isUserPort(userId));
    auto again = manager.enumeratedPorts();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->getDescription(), "B");
    EXPECT_TRUE(MultiAccessPortManager::isBlacklisted(again[0]));
    EXPECT_FALSE(MultiAccessPortManager::isBlacklisted(again[1]));
    // The scan gives B a new id, larger than the id of the user port added after the first scan.
    EXPECT_GT(again[0]->getProperty("port.id").convert<int>(), userId);

    // Disabling the type drops it from the next scan only.
    manager.disablePortType(TestPort::TypeKey);
    // The ports already enumerated stay until the next scan.
    EXPECT_EQ(manager.enumeratedPorts().size(), 2u);
    scanAndWait();
    EXPECT_TRUE(manager.enumeratedPorts().empty());
}

// A scanned port's settings leave out "Show Transport Frames"; a user port keeps the row.
TEST_F(ManagerTest, ScannedPortsHideTheTransportFrameSetting)
{
    const std::string key = "knx.route_transport_packet";
    TestPort::setFound({"A"});
    scanAndWait();
    ASSERT_EQ(manager.enumeratedPorts().size(), 1u);
    const ConnectorPtr scanned = manager.enumeratedPorts().front();
    ASSERT_TRUE(scanned->hasProperty(key));
    // A scanned port has the key but hides it, while a freshly made user port shows it.
    EXPECT_FALSE(vormek::utility::isVisible(*scanned, key));
    EXPECT_TRUE(vormek::utility::isVisible(*TestPort::make("U"), key));
}

TEST_F(ManagerTest, ScanWithoutPreviousPortsRemovesNothing)
{
    manager.scan();
    // With nothing to remove, the scan's first line is scanStarted, with no "updated" or
    // portRemoved before it.
    EXPECT_EQ(log.lines.first(), "scanStarted");
    ASSERT_TRUE(waitUntil([&] { return log.has("scanFinished"); }));
}

TEST_F(ManagerTest, ShutdownDuringAScanLeavesTheHolderEmptyAndSilent)
{
    TestPort::setFound({"A", "B"});
    manager.scan();
    manager.scan();  // a second scan while one runs starts nothing
    EXPECT_EQ(log.lines.count("scanStarted"), 1);
    manager.shutdown();
    // Shutdown empties the holder, although the first scan had not finished.
    EXPECT_TRUE(manager.ports().empty());
    log.lines.clear();
    manager.addUserPort(TestPort::make("late"));
    manager.scan();  // nor does a scan after it
    // Two queue runs give any late signal a chance to arrive; the log must stay empty.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.lines, QStringList());
}

// An open in the background: one at a time, its end reported on the GUI thread with what the open
// raised. A shutdown while one is under way waits for it, closes what it opened and reports
// nothing of it; no open starts after it.
TEST_F(ManagerTest, OpensInTheBackgroundOneAtATimeAndShutdownWaitsForTheOpen)
{
    auto first = TestPort::make("First");
    auto second = TestPort::make("Second");
    const int firstId = manager.addUserPort(first);
    const int secondId = manager.addUserPort(second);
    // Every open of the second port throws this exception until its open mode is changed.
    second->setOpenFailure(Poco::Exception("no interface"));

    // The first open blocks inside the port until releaseOpen is called.
    first->holdOpen();
    ASSERT_TRUE(manager.openInBackground(firstId));
    EXPECT_EQ(manager.openingPort(), firstId);
    // Refused while the first background open is still running.
    EXPECT_FALSE(manager.openInBackground(secondId));
    // Waits until the worker is actually blocked inside open before releasing it.
    ASSERT_TRUE(waitUntil([&] { return first->isOpenHeld(); }));
    first->releaseOpen();
    const QString firstOpened = QStringLiteral("openFinished %1 ok").arg(firstId);
    ASSERT_TRUE(waitUntil([&] { return log.has(firstOpened); }));
    EXPECT_TRUE(manager.isOpen(firstId));
    // -1 means no background open is under way.
    EXPECT_EQ(manager.openingPort(), -1);
    EXPECT_EQ(log.lines.count(firstOpened), 1);

    ASSERT_TRUE(manager.openInBackground(secondId));
    // The failure text is the exception's display text, its name, a colon and its message.
    const QString secondFailed = QStringLiteral("openFinished %1 Exception: no interface").arg(secondId);
    ASSERT_TRUE(waitUntil([&] { return log.has(secondFailed); }));
    EXPECT_FALSE(manager.isOpen(secondId));

    second->setOpenMode(TestPort::OpenMode::Succeed);
    second->holdOpen();
    ASSERT_TRUE(manager.openInBackground(secondId));
    ASSERT_TRUE(waitUntil([&] { return second->isOpenHeld(); }));
    // Releases the blocked open after 100 ms, while shutdown on this thread is waiting for it.
    std::thread answer([&second] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        second->releaseOpen();
    });
    manager.shutdown();
    answer.join();
    EXPECT_TRUE(manager.ports().empty());
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(second->isOpen());
    EXPECT_FALSE(manager.openInBackground(secondId));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Only the first two opens are reported; the open ended by shutdown adds no openFinished.
    EXPECT_EQ(log.lines.filter("openFinished").size(), 2);
}

}  // namespace
