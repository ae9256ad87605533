/*
 * Tests that AccessPortManager::instance hands every caller one shared object even when called
 * from several threads at once, and that a manager passes on a held port's open, packet and close
 * notifications as its own signals. The second test records each signal name in the order it
 * arrives and waits on the event loop, because the notifications reach the manager asynchronously.
 */
#include "vormek/access/connection/AccessPortManager.h"

#include "support/EventLoopWait.h"
#include "support/TestPort.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using qcl::AccessPortManager;
using talvo::test::TestPort;
using talvo::test::waitUntil;

namespace {

TEST(AccessPortManager, OneInstanceFromManyThreads)
{
    // Eight slots, one per thread; each thread writes only its own index, so the threads need no
    // lock between them.
    std::vector<AccessPortManager*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = AccessPortManager::instance(); });
    for (auto& thread : threads)
        thread.join();
    // A set built from the eight pointers has one element only if all threads got the same object.
    EXPECT_EQ(std::set<AccessPortManager*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen.front(), AccessPortManager::instance());
}

TEST(AccessPortManager, SilentWhileEmptyAndRepeatsAHeldPort)
{
    AccessPortManager manager;
    QObject context;
    QStringList recorded;
    QObject::connect(&manager, &AccessPortManager::opening, &context, [&] { recorded << "opening"; });
    QObject::connect(&manager, qOverload<>(&AccessPortManager::opened), &context, [&] { recorded << "opened"; });
    QObject::connect(&manager, qOverload<bool>(&AccessPortManager::opened), &context,
                     [&](bool isOpen) { recorded << (isOpen ? "opened true" : "opened false"); });
    QObject::connect(&manager, &AccessPortManager::closing, &context, [&] { recorded << "closing"; });
    QObject::connect(&manager, &AccessPortManager::closed, &context, [&] { recorded << "closed"; });
    QObject::connect(&manager, &AccessPortManager::packetIndication, &context, [&] { recorded << "packet"; });

    // Closing with no port held must stay silent; processEvents flushes any queued signal before
    // the emptiness check.
    manager.closePort();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.isEmpty());

    auto port = TestPort::make("held");
    ASSERT_TRUE(manager.holdPort(port));
    port->setKeepNotificationsAfterClose(true);
    port->open();
    // Waits for the last signal of the open sequence, so the exact comparison that follows also
    // checks that opening comes before both opened signals.
    ASSERT_TRUE(waitUntil([&] { return recorded.contains("opened true"); }));
    EXPECT_EQ(recorded, QStringList({"opening", "opened", "opened true"}));
    port->deliverPacket(0);
    ASSERT_TRUE(waitUntil([&] { return recorded.contains("packet"); }));

    // Cleared so the close sequence is compared on its own.
    recorded.clear();
    port->close();
    ASSERT_TRUE(waitUntil([&] { return recorded.contains("opened false"); }));
    EXPECT_EQ(recorded, QStringList({"closing", "closed", "opened false"}));

    // Reopened so that closePort has an open port to close; the manager then also gives up the
    // port it held.
    port->open();
    manager.closePort();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(manager.getPort(), nullptr);
}

}  // namespace
