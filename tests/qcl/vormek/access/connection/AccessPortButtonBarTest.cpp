#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/AccessPortCatalogue.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/EventLoopWait.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using qcl::AccessPortButtonBar;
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

    // The port blacklisted below has a text no other test scans (see SharedManager.h).
    scanSharedManager({"K"});
    const int userId = manager.addUserPort(TestPort::make("U"));
    manager.addUserPort(TestPort::make("V"));
    EXPECT_EQ(layout(bar), QStringList({"&Scan", "|", "", "K", "|", "U", "V", "|", "&Configuration"}));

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

TEST(AccessPortButtonBar, AFailingOpenShowsOneBoxAndLeavesTheButtonUnchecked)
{
    auto& manager = sharedManager();
    RecordingDialogs dialogs;
    auto port = TestPort::make("F");
    port->setOpenFailure(Poco::Exception("no interface"));
    const int portId = manager.addUserPort(port);
    AccessPortButtonBar bar;
    bar.onUpdated();
    QAction* button = portAction(bar, "F");
    ASSERT_NE(button, nullptr);
    button->trigger();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "KNX Interface");
    EXPECT_EQ(dialogs.dialogs()[0].text, "Exception: no interface");
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(manager.isOpen(portId));

    // An open that returns with the port still closed: no box, unchecked again.
    port->setOpenMode(TestPort::OpenMode::StayClosed);
    button->trigger();
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_FALSE(button->isChecked());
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

}  // namespace
