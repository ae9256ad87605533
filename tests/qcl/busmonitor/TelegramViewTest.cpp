// The telegram table's context menu by column and telegram, the show toggles, the kinds and names
// of the filters it offers, and copying a telegram's bytes as a list.
#include "vormek/access/busmonitor/TelegramView.h"

#include "filter/FilterSettings.h"
#include "qtsupport/FailOnQtWarning.h"
#include "support/IntakeWaiting.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;

class TelegramViewTest : public talvo::test::FailOnQtWarning
{
protected:
    // The view is sized and shown so that visualRect gives real cells and the viewport has room
    // below the rows.
    TelegramViewTest()
    {
        view.resize(1200, 400);
        view.show();
    }

    // addTelegram's rows show up later, so the helper waits for them and takes the last row as the
    // new telegram.
    int add(const vormek::connector::PacketPtr& packet)
    {
        view.busMonitorModel()->addTelegram(packet, 0);
        EXPECT_TRUE(talvo::test::waitForRows(*view.busMonitorModel()));
        return view.busMonitorModel()->rowCount() - 1;
    }

    QPoint cellCentre(int row, int column) const
    {
        return view.visualRect(view.busMonitorModel()->index(row, column)).center();
    }

    // The entries ("-" for a separator, a leading "!" for a disabled one) of the menu at the point;
    // act runs while it is open.
    QStringList menuAt(QPoint position, const std::function<void(QMenu&)>& act = {})
    {
        QStringList entries;
        // The zero timer runs once events are processed again while the menu is up; when no popup
        // is active, entries stay empty. Closing the menu ends it, so sendEvent can return.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                entries << (action->isSeparator() ? QStringLiteral("-")
                                                  : (action->isEnabled() ? QString() : QStringLiteral("!")) + action->text());
            if (act)
                act(*menu);
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, view.viewport()->mapToGlobal(position));
        QApplication::sendEvent(view.viewport(), &event);
        // Gives the timer its turn before the entries are returned.
        QApplication::processEvents();
        return entries;
    }

    QStringList menuAt(int row, int column) { return menuAt(cellCentre(row, column)); }

    TelegramView view;
    // The view's own entries, which close every menu.
    const QStringList viewActions{"&Copy selected", "&Copy all", "Select All"};
};

TEST_F(TelegramViewTest, MenuDependsOnTheColumnAndTheTelegram)
{
    const int knx = add(busmon::knxPacket(busmon::LData{}.cemi()));
    const int comment = add(busmon::commentPacket("KNX bus connected"));
    const int tunnelling = add(busmon::knxNetIpPacket(busmon::tunnellingRequest(busmon::LData{}.cemi())));
    const int search = add(busmon::knxNetIpPacket(busmon::knxNetIpFrame(0x0201, {0x08, 0x01, 10, 201, 0, 1, 0x0E, 0x57})));

    // A click below the last row hits no cell, so only the view's entries appear.
    EXPECT_EQ(menuAt({10, view.viewport()->height() - 5}), viewActions);
    // Column 0 offers no filter kind, so its only filter entry is the disabled "Unknown".
    EXPECT_EQ(menuAt(knx, 0), QStringList({"!Create filter (Unknown)", "-"}) + viewActions);
    // Column 7 offers two kinds; the second is disabled for this KNX telegram. The column also
    // brings its own show toggle.
    EXPECT_EQ(menuAt(knx, 7), QStringList({"Create filter (KNX Message Code)", "!Create filter (KIVO Service)", "-",
                                           "Show KNX L_Data.con", "-"}) +
                                  viewActions);
    EXPECT_EQ(menuAt(knx, 12).mid(0, 3), QStringList({"!Create filter (Unknown)", "-", "Show KNX LL-ACKs"}));
    EXPECT_EQ(menuAt(knx, 3).first(), "Copy telegram as list");
    // A comment has no telegram bytes to copy, so the entry is disabled.
    EXPECT_EQ(menuAt(comment, 3).first(), "!Copy telegram as list");
    EXPECT_EQ(menuAt(tunnelling, 3).first(), "Copy telegram as list");
    // Interface: whatever the protocol, as long as the cell has a text.
    for (int row : {knx, tunnelling, search})
        EXPECT_EQ(menuAt(row, 4).first(), "Create filter (Interface)") << row;
    EXPECT_EQ(menuAt(comment, 4).first(), "!Create filter (Interface)");  // a comment has no interface
    EXPECT_EQ(menuAt(tunnelling, 10).first(), "Create filter (KNX Source Address)");
    // The source address filter is enabled only for the tunnelling row among these three, which
    // shows that the entry needs both the column and a telegram with a text in that cell.
    EXPECT_EQ(menuAt(search, 10).first(), "!Create filter (KNX Source Address)");
    EXPECT_EQ(menuAt(comment, 10).first(), "!Create filter (KNX Source Address)");

    // A chosen entry asks for its kind of filter.
    QSignalSpy created(&view, &TelegramView::createFilter);
    // Column 11's first entry is its filter; createFilter carries the kind as an int.
    menuAt(cellCentre(knx, 11), [](QMenu& menu) { menu.actions().first()->trigger(); });
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0][0].toInt(), FilterTypeDestination);
}

TEST_F(TelegramViewTest, ColumnsOfferTheirFilterKinds)
{
    // Each column with the kinds it offers; column 7 has two, and columns without a filter give a
    // one-element list holding NoFilterKind, not an empty one.
    const std::vector<std::pair<int, std::vector<std::int32_t>>> offers = {
        {4, {10}}, {7, {1, 7}}, {8, {8}}, {9, {9}}, {10, {2}}, {11, {3}}, {14, {4}}, {15, {5}}, {19, {6}},
        {0, {NoFilterKind}}, {3, {NoFilterKind}}, {22, {NoFilterKind}},
    };
    for (const auto& [column, kinds] : offers)
        EXPECT_EQ(filterKindsForColumn(column), kinds) << column;
    EXPECT_EQ(filterKindName(0), "Custom");
    EXPECT_EQ(filterKindName(9), "KIVO Number of Items");
    EXPECT_EQ(filterKindName(10), "Interface");
    // Kind 11 and NoFilterKind both fall back to "Unknown".
    EXPECT_EQ(filterKindName(11), "Unknown");
    EXPECT_EQ(filterKindName(NoFilterKind), "Unknown");
}

TEST_F(TelegramViewTest, TelegramCellIsCopiedAsAList)
{
    EXPECT_EQ(telegramBytesAsList("29 00 BC"), "[0x29, 0x00, 0xBC]");
    // The bytes are split at each single space, so a double space leaves an empty piece that
    // prints as "0x".
    EXPECT_EQ(telegramBytesAsList("29  00"), "[0x29, 0x, 0x00]");

    busmon::LData telegram;
    telegram.tpdu = {0x00, 0x80};
    const int row = add(busmon::knxPacket(telegram.cemi()));
    // The "before" text shows whether a copy wrote to the clipboard.
    QApplication::clipboard()->setText("before");
    view.setCurrentIndex(view.busMonitorModel()->index(row, 0));
    view.copyTelegramBufferAsList();
    // Column 0 is not the telegram column, so copying leaves the clipboard unchanged.
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    view.setCurrentIndex(view.busMonitorModel()->index(row, 3));
    view.copyTelegramBufferAsList();
    EXPECT_EQ(QApplication::clipboard()->text(), "[0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x80]");
}

TEST_F(TelegramViewTest, ShowTogglesStartChecked)
{
    EXPECT_EQ(view.actionShowLLAck()->text(), "Show KNX LL-ACKs");
    EXPECT_EQ(view.actionShowLDataCon()->text(), "Show KNX L_Data.con");
    for (QAction* action : {view.actionShowLLAck(), view.actionShowLDataCon()}) {
        EXPECT_TRUE(action->isCheckable());
        EXPECT_TRUE(action->isChecked());
        // The toggles are not among the view's actions; they show up in the context menu only for
        // their columns, as the menu test shows.
        EXPECT_FALSE(view.actions().contains(action));
    }
}

}  // namespace
}  // namespace qcl
