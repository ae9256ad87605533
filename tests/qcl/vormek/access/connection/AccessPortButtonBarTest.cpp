#include "vormek/access/connection/AccessPortButtonBar.h"

#include "access/core/Exception.h"
#include "vormek/access/connection/AccessPortCatalogue.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/EventLoopWait.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using qcl::AccessPortButtonBar;
using talvo::test::blacklistableText;
using talvo::test::scanSharedManager;
using talvo::test::sharedManager;
using talvo::test::RecordingDialogs;
using talvo::test::TestPort;

namespace {

// The bar's items: "|" for a separator, else the action's text.
QStringList layout(const AccessPortButtonBar& bar)
{
    QStringList items;
    for (QAction* action : bar.actions())
        items.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return items;
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

QAction* portAction(const AccessPortButtonBar& bar, const QString& text)
{
    for (QAction* action : bar.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST(AccessPortButtonBar, LayoutWithAndWithoutPorts)
{
    auto& manager = sharedManager();
    AccessPortButtonBar bar;
    EXPECT_EQ(layout(bar), QStringList({"&Scan", "|", "", "|", "&Configuration"}));

    const std::string blacklisted = blacklistableText("K");
    scanSharedManager({blacklisted});
    const int userId = manager.addUserPort(TestPort::make("U"));
    manager.addUserPort(TestPort::make("V"));
    EXPECT_EQ(layout(bar), QStringList({"&Scan", "|", "", QString::fromStdString(blacklisted), "|", "U", "V", "|",
                                        "&Configuration"}));

    // A blacklisted scanned port has no button but still separates the user ports.
    manager.addToBlacklist(manager.enumeratedPorts().front()->getProperty("port.id").convert<int>());
    EXPECT_EQ(layout(bar), QStringList({"&Scan", "|", "", "|", "U", "V", "|", "&Configuration"}));

    std::unique_ptr<QMenu> userMenu(bar.createPortMenu(portAction(bar, "U")));
    ASSERT_NE(userMenu, nullptr);
    EXPECT_EQ(menuTexts(userMenu.get()), QStringList({"U", "Settings", "Remove", "Remove All", "Duplicate"}));
    EXPECT_EQ(bar.createPortMenu(bar.actions().front()), nullptr);

    // Duplicate and Remove run through the manager and rebuild the bar without hanging.
    userMenu->actions().last()->trigger();
    EXPECT_EQ(manager.userPorts().size(), 3u);
    std::unique_ptr<QMenu>(bar.createPortMenu(portAction(bar, "U")))->actions().at(3)->trigger();
    EXPECT_FALSE(manager.hasPort(userId));
}

// The bar's state when the manager starts and ends a scan: the bar's slots run first.
struct BarState
{
    bool spinner;
    bool scan;
    bool configuration;
    QStringList visiblePorts;
};

BarState stateOf(const AccessPortButtonBar& bar)
{
    BarState state{false, bar.actions().front()->isEnabled(), bar.configurationAction()->isEnabled(), {}};
    for (QAction* action : bar.actions()) {
        if (qobject_cast<QWidgetAction*>(action))
            state.spinner = action->isVisible();
        else if (!action->data().isNull() && action->isVisible())
            state.visiblePorts.append(action->text());
    }
    return state;
}

// While a scan runs the bar shows its spinner instead of the port buttons, and neither a second scan
// nor the configuration can be started; its end brings the fresh buttons back. The bar's own first
// scan (200 ms after it is made) is the one watched.
TEST(AccessPortButtonBar, AScanShowsTheSpinnerAndHoldsTheActions)
{
    auto& manager = sharedManager();
    manager.addUserPort(TestPort::make("U"));
    TestPort::setFound({"S"});
    AccessPortButtonBar bar;
    bar.onUpdated();
    const BarState before = stateOf(bar);
    EXPECT_FALSE(before.spinner);
    EXPECT_TRUE(before.scan);
    EXPECT_EQ(before.visiblePorts, QStringList({"U"}));

    std::vector<BarState> seen;
    QObject context;
    QObject::connect(&manager, &qcl::MultiAccessPortManager::scanStarted, &context,
                     [&] { seen.push_back(stateOf(bar)); });
    QObject::connect(&manager, &qcl::MultiAccessPortManager::scanFinished, &context,
                     [&] { seen.push_back(stateOf(bar)); });
    ASSERT_TRUE(talvo::test::waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_TRUE(seen[0].spinner);
    EXPECT_FALSE(seen[0].scan);
    EXPECT_FALSE(seen[0].configuration);
    EXPECT_EQ(seen[0].visiblePorts, QStringList());
    EXPECT_FALSE(seen[1].spinner);
    EXPECT_TRUE(seen[1].scan);
    EXPECT_TRUE(seen[1].configuration);
    EXPECT_EQ(seen[1].visiblePorts, QStringList({"S", "U"}));
}

// The bar's first scan belongs to the bar: one that is gone before it starts none (a scan left
// behind would run into whatever uses the manager next).
TEST(AccessPortButtonBar, ABarGoneBeforeItsFirstScanStartsNone)
{
    auto& manager = sharedManager();
    int started = 0;
    QObject context;
    QObject::connect(&manager, &qcl::MultiAccessPortManager::scanStarted, &context, [&] { ++started; });
    std::make_unique<AccessPortButtonBar>().reset();
    QTest::qWait(400);
    EXPECT_EQ(started, 0);
}

// A port that enters programming mode shows " (P)" after its text as soon as the manager reports the
// port's changed properties (which reach the bar on the GUI thread).
TEST(AccessPortButtonBar, TheProgrammingModeMarkFollowsThePort)
{
    auto& manager = sharedManager();
    auto port = TestPort::make("P");
    const int portId = manager.addUserPort(port);
    AccessPortButtonBar bar;
    bar.onUpdated();
    for (const bool programming : {true, false}) {
        port->setProperty("knx.programming_mode", programming);
        emit manager.propertyModified(portId);
        const QString text = programming ? "P (P)" : "P";
        QAction* button = portAction(bar, text);
        ASSERT_NE(button, nullptr) << programming;
        EXPECT_EQ(button->toolTip(), text);
        EXPECT_EQ(button->statusTip(), "Interface: " + text);
    }
}

// The interfaces whose copy would fight the original for the same device offer no "Duplicate";
// another scanned port does.
TEST(AccessPortButtonBar, ScannedInterfacesThatCannotBeCopiedOfferOnlyTheirSettings)
{
    auto& manager = sharedManager();
    const std::vector<std::string> refused = {"knx.serial.ft12", "knx.serial.tiny", "knx.kivo.usb",
                                              "kivo.serial.ft12"};
    for (const std::string& typeKey : refused) {
        TestPort::registerType(typeKey);
        manager.enablePortType(typeKey);
        TestPort::setFound(typeKey, {typeKey});
    }
    scanSharedManager({"T"});
    AccessPortButtonBar bar;
    bar.onUpdated();
    for (const std::string& typeKey : refused) {
        const QString text = QString::fromStdString(typeKey);
        std::unique_ptr<QMenu> menu(bar.createPortMenu(portAction(bar, text)));
        ASSERT_NE(menu, nullptr) << typeKey;
        EXPECT_EQ(menuTexts(menu.get()), QStringList({text, "Settings"}));
    }
    std::unique_ptr<QMenu> menu(bar.createPortMenu(portAction(bar, "T")));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu.get()), QStringList({"T", "Settings", "Duplicate"}));

    for (const std::string& typeKey : refused) {
        manager.disablePortType(typeKey);
        TestPort::setFound(typeKey, {});
    }
}

TEST(AccessPortButtonBar, AFailingOpenShowsOneBoxAndLeavesTheButtonUnchecked)
{
    auto& manager = sharedManager();
    RecordingDialogs dialogs;
    auto port = TestPort::make("F");
    port->setOpenFailure(Poco::Exception("no interface"));
    const int portId = manager.addUserPort(port);
    AccessPortButtonBar bar;
    bar.onUpdated();
    // The open runs in the background; the buttons, which the manager's news may make anew, are
    // back once it has ended.
    const auto button = [&bar] { return portAction(bar, "F"); };
    ASSERT_NE(button(), nullptr);
    const auto triggerAndWait = [&] {
        button()->trigger();
        return talvo::test::waitUntil([&] { return button() && button()->isEnabled(); });
    };
    ASSERT_TRUE(triggerAndWait());
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_EQ(dialogs.dialogs()[0].text, "Open port:\nException: no interface");
    EXPECT_FALSE(button()->isChecked());
    EXPECT_FALSE(manager.isOpen(portId));

    // An open that returns with the port still closed: no box, unchecked again.
    port->setOpenMode(TestPort::OpenMode::StayClosed);
    ASSERT_TRUE(triggerAndWait());
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_FALSE(button()->isChecked());

    // A server that did not answer is the interface to the user, whatever the SDK calls it.
    port->setOpenFailure(vormek::access::NoResponseLocalDeviceException("Nothing answered at 10.201.0.1:3671"));
    ASSERT_TRUE(triggerAndWait());
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].text.toStdString(),
              "Open port:\nNo response from the interface: Nothing answered at 10.201.0.1:3671");
}

// An interface that does not answer holds its button's open, not the window: the GUI thread goes
// on while the open waits, the port buttons wait for it, and the button ends checked on the open
// port.
TEST(AccessPortButtonBar, AnOpenRunsOffTheGuiThreadAndHoldsThePortButtonsUntilItEnds)
{
    auto& manager = sharedManager();
    RecordingDialogs dialogs;
    auto port = TestPort::make("Slow");
    port->setOpenMode(TestPort::OpenMode::Succeed);
    port->holdOpen();
    const int portId = manager.addUserPort(port);
    manager.addUserPort(TestPort::make("Other"));
    AccessPortButtonBar bar;
    bar.onUpdated();
    QAction* button = portAction(bar, "Slow");
    ASSERT_NE(button, nullptr);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    button->trigger();
    ASSERT_TRUE(talvo::test::waitUntil([&] { return port->isOpenHeld(); }));
    const int ticksBefore = ticks;
    ASSERT_TRUE(talvo::test::waitUntil([&] { return ticks >= ticksBefore + 5; }));
    EXPECT_TRUE(port->isOpenHeld());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(portAction(bar, "Other")->isEnabled());
    bar.onUpdated();  // buttons made anew while the open runs wait as well
    EXPECT_FALSE(portAction(bar, "Other")->isEnabled());

    port->releaseOpen();
    ASSERT_TRUE(talvo::test::waitUntil([&] {
        button = portAction(bar, "Slow");
        return button && button->isEnabled();
    }));
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(manager.isOpen(portId));
    EXPECT_TRUE(dialogs.dialogs().empty());
    manager.close(portId);
}

// Button texts, tool tips and menus show the port, never its password.
TEST(AccessPortButtonBar, ATunnellingPortsPasswordStaysHidden)
{
    auto& manager = sharedManager();
    const std::string secret = "Zx9-secret-pass";
    auto port = qcl::createAccessPort("knx.ip.tunneling");
    port->setProperty("knx.ip.tunneling.security.password", secret);
    port->setProperty("knx.ip.tunneling.ip_address", std::string("192.0.2.7"));
    manager.addUserPort(ConnectorPtr(port));
    AccessPortButtonBar bar;
    bar.onUpdated();
    QStringList shown;
    for (QAction* action : bar.actions())
    {
        shown << action->text() << action->toolTip() << action->statusTip();
        if (std::unique_ptr<QMenu> menu{bar.createPortMenu(action)})
            for (QAction* entry : menu->actions())
                shown << entry->text() << entry->statusTip();
    }
    EXPECT_FALSE(shown.join('\n').contains(QString::fromStdString(secret))) << shown.join('\n').toStdString();
}

// Duplicate makes a user port that works like the original: a secure tunnel keeps its password and
// authentication code (which the menus never show, see above).
TEST(AccessPortButtonBar, ADuplicateKeepsTheTunnelsSecrets)
{
    auto& manager = sharedManager();
    const std::string passwordKey = "knx.ip.tunneling.security.password";
    const std::string codeKey = "knx.ip.tunneling.security.authenticationCode";
    auto port = qcl::createAccessPort("knx.ip.tunneling");
    port->setProperty(passwordKey, std::string("Zx9-secret-pass"));
    port->setProperty(codeKey, std::string("code-4711"));
    port->setProperty("knx.ip.tunneling.ip_address", std::string("192.0.2.7"));
    const int original = manager.addUserPort(ConnectorPtr(port));
    AccessPortButtonBar bar;
    bar.onUpdated();
    std::unique_ptr<QMenu> menu(bar.createPortMenu(portAction(bar, "192.0.2.7")));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().last()->text(), "Duplicate");
    menu->actions().last()->trigger();

    ASSERT_EQ(manager.userPorts().size(), 2u);
    const ConnectorPtr copy = manager.userPorts().back();
    EXPECT_NE(copy->getProperty("port.id").convert<int>(), original);
    EXPECT_EQ(copy->getProperty(passwordKey).toString(), "Zx9-secret-pass");
    EXPECT_EQ(copy->getProperty(codeKey).toString(), "code-4711");
}

}  // namespace
