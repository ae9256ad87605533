// The telegram table's header: its column menu, the group slots and moving a column by drag and
// drop with the marker line.
#include "vormek/access/busmonitor/BusmonitorHeader.h"

#include "qtsupport/FailOnQtWarning.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qcl {
namespace {

// Short column names indexed by logical column: the fixture stores each under Qt::UserRole, and
// also as display text except for columns 2 and 5, whose display text is empty. The menu test
// still lists "Protocol" and "Direction", so the menu entries take the UserRole names.
const char* const ShortNames[] = {
    "Sec", "Num", "Protocol", "Telegram", "Interface", "Direction", "Timestamp", "Service",
    "Start", "No", "Src-Addr", "Dest-Addr", "Control", "Prio", "H-Cnt", "TPCI",
    "TL-Seq", "Sec-Service", "Sec-SeqNr", "APCI", "AL-Data", "Additional-Info", "LL-Ack",
};

// A header whose drag runs the given events instead of waiting for a real mouse.
class TestHeader : public BusmonitorHeader
{
public:
    using BusmonitorHeader::BusmonitorHeader;
    using BusmonitorHeader::dragEnterEvent;
    using BusmonitorHeader::dragMoveEvent;
    using BusmonitorHeader::dropEvent;
    using BusmonitorHeader::mouseMoveEvent;

    // Runs inside execDrag with the live QDrag, so a test can read its mime data and send enter,
    // move and drop events itself, since no drag loop runs.
    std::function<void(QDrag*)> whileDragging;
    // Counts execDrag calls; the tests compare it to tell whether a mouse move started a drag.
    int drags = 0;

protected:
    // Stands in for the blocking drag loop: it counts the drag, runs the scripted events and
    // reports a move whatever they did.
    Qt::DropAction execDrag(QDrag* drag) override
    {
        ++drags;
        if (whileDragging)
            whileDragging(drag);
        return Qt::MoveAction;
    }
};

// One entry of a shown menu.
struct Entry {
    QString text;
    bool enabled;
    bool checked;
    bool separator;
};

class BusmonitorHeaderTest : public talvo::test::FailOnQtWarning
{
protected:
    // Two rows and 23 columns, one per ShortNames entry.
    BusmonitorHeaderTest() : model(2, 23)
    {
        for (int column = 0; column < 23; ++column) {
            const QString name = QString::fromLatin1(ShortNames[column]);
            model.setHeaderData(column, Qt::Horizontal, column == 2 || column == 5 ? QString() : name);
            model.setHeaderData(column, Qt::Horizontal, name, Qt::UserRole);
        }
        view.setModel(&model);
        // The view is the QObject parent, so Qt deletes the header with the view and the raw
        // pointer needs no delete.
        header = new TestHeader(Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        header->setDragDropMode(QAbstractItemView::DragDrop);
        // Equal 60-pixel sections make positions predictable: before any move, section i starts at
        // 60 * i in the viewport, and all 23 (1380 pixels) fit the 1600-pixel view.
        for (int column = 0; column < 23; ++column)
            header->resizeSection(column, 60);
        view.resize(1600, 200);
        // Showing the view gives the header a real height and geometry, which the position
        // helpers, the popup menu and the grab need.
        view.show();
    }

    // Viewport point at the middle of a section; for example, logical 1 at visual 1 with 60-pixel
    // sections gives x = 60 + 30 = 90.
    QPoint centreOf(int logicalIndex) const
    {
        return {header->sectionViewportPosition(logicalIndex) + header->sectionSize(logicalIndex) / 2,
                header->height() / 2};
    }

    // Right-clicks at the position and returns the menu's entries; act runs while it is open.
    std::vector<Entry> rightClick(QPoint position, const std::function<void(QMenu&)>& act = {})
    {
        std::vector<Entry> entries;
        // The zero-delay timer fires once events are processed, which happens while the menu is
        // open; if no popup is active, it returns and entries stays empty.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                entries.push_back({action->text(), action->isEnabled(), action->isChecked(), action->isSeparator()});
            if (act)
                act(*menu);
            // Closing the menu lets sendEvent return.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, header->viewport()->mapToGlobal(position));
        QApplication::sendEvent(header->viewport(), &event);
        // If no menu opened, the pending timer runs here. It must not fire after this function
        // returns, because it writes to entries by reference.
        QApplication::processEvents();
        return entries;
    }

    // Finds an action by its exact text; if none matches, it records a test failure and returns
    // null.
    static QAction* entry(QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }

    // Sends a move with the given buttons held and no press before it; the drag test shows that a
    // left-button-only move starts a drag by itself.
    void move(QPoint position, Qt::MouseButtons buttons)
    {
        QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    }

    QStandardItemModel model;
    QTableView view;
    TestHeader* header;
};

TEST_F(BusmonitorHeaderTest, MenuListsTheGroupsAndEveryColumnInGroupOrder)
{
    const std::vector<Entry> entries = rightClick(centreOf(1));
    // 32 = seven fixed entries (a hide entry, a separator, four group entries, a separator) plus
    // three group headings and 22 column entries; Num, the clicked column, is absent from the list
    // and its hide entry is disabled.
    ASSERT_EQ(entries.size(), 32u);
    EXPECT_EQ(entries[0].text, "Hide 'Num' Column");
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_TRUE(entries[1].separator);
    EXPECT_EQ(entries[2].text, "Show All KNX Columns");
    EXPECT_EQ(entries[5].text, "Hide All KIVO Columns");
    EXPECT_TRUE(entries[6].separator);
    QStringList columns;
    for (std::size_t i = 7; i < entries.size(); ++i) {
        columns << entries[i].text;
        // Group headings, which start with "--", are disabled; every column entry is enabled.
        EXPECT_EQ(entries[i].enabled, !entries[i].text.startsWith("--")) << i;
    }
    EXPECT_EQ(columns.join(','),
              "-- General Columns --,Protocol,Sec,Telegram,Interface,Direction,Timestamp,Service,"
              "-- KNX Columns --,Src-Addr,Dest-Addr,Control,Prio,H-Cnt,TPCI,TL-Seq,Sec-Service,Sec-SeqNr,APCI,"
              "AL-Data,Additional-Info,LL-Ack,-- KIVO Columns --,Start,No");

    // Beside the last section there is no section and no menu.
    header->resizeSection(22, 20);
    // After shrinking the last section, the header length is 22 * 60 + 20 = 1340, so x = 1350 lies
    // beyond every section.
    EXPECT_TRUE(rightClick({header->length() + 10, header->height() / 2}).empty());
}

TEST_F(BusmonitorHeaderTest, MenuEntriesHideAndShowColumnsAndGroups)
{
    rightClick(centreOf(3), [](QMenu& menu) { entry(menu, "Hide 'Telegram' Column")->trigger(); });
    EXPECT_TRUE(header->isSectionHidden(3));

    // The KNX group is logical columns 10 to 22; Telegram stays hidden from the first step.
    rightClick(centreOf(0), [](QMenu& menu) { entry(menu, "Hide All KNX Columns")->trigger(); });
    for (int column = 0; column < 23; ++column)
        EXPECT_EQ(header->isSectionHidden(column), column >= 10 || column == 3) << column;

    // The column entries show the state and change it.
    const std::vector<Entry> entries = rightClick(centreOf(0), [](QMenu& menu) {
        entry(menu, "Telegram")->trigger();
        entry(menu, "Timestamp")->trigger();
    });
    // The entries were read before act triggered anything, so they show the earlier state:
    // Telegram and the KNX columns unchecked, Timestamp and Start checked.
    for (const Entry& e : entries) {
        if (e.text == "Src-Addr" || e.text == "LL-Ack" || e.text == "Telegram") {
            EXPECT_FALSE(e.checked) << e.text.toStdString();
        } else if (e.text == "Timestamp" || e.text == "Start") {
            EXPECT_TRUE(e.checked) << e.text.toStdString();
        }
    }
    EXPECT_FALSE(header->isSectionHidden(3));
    EXPECT_TRUE(header->isSectionHidden(6));

    // The group methods are also public; KIVO is columns 8 (Start) and 9 (No).
    header->hideAllKivoSections();
    EXPECT_TRUE(header->isSectionHidden(8) && header->isSectionHidden(9));
    header->showAllKnxSections();
    header->showAllKivoSections();
    // Showing both groups leaves only Timestamp, hidden through its own entry, hidden.
    for (int column = 0; column < 23; ++column)
        EXPECT_EQ(header->isSectionHidden(column), column == 6) << column;
}

TEST_F(BusmonitorHeaderTest, DragCarriesTheSectionAndItsPicture)
{
    QByteArray section;
    QSize pictureSize;
    // The "section" mime entry holds the logical index as decimal text; the picture is the
    // section's size by the header's height, with the hot spot at its centre.
    header->whileDragging = [&](QDrag* drag) {
        section = drag->mimeData()->data("section");
        pictureSize = drag->pixmap().size();
        EXPECT_EQ(drag->hotSpot(), QPoint(pictureSize.width() / 2, pictureSize.height() / 2));
    };
    // Widening Telegram to 400 pixels makes the picture width tell it apart from the 60-pixel
    // default.
    header->resizeSection(3, 400);
    move(centreOf(3), Qt::LeftButton);
    EXPECT_EQ(header->drags, 1);
    EXPECT_EQ(section, "3");
    EXPECT_EQ(pictureSize, QSize(400, header->height()));

    // The label shows the header text on white.
    const QImage picture = header->dragPixmap(3).toImage();
    // Five pixels from the right edge at half height lies beside the label text, so it shows the
    // white background.
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 5, picture.height() / 2)), QColor(Qt::white));

    // No drag without the left button alone, or outside the header.
    move(centreOf(3), Qt::LeftButton | Qt::RightButton);
    move(centreOf(3), Qt::NoButton);
    move({centreOf(3).x(), header->height() + 5}, Qt::LeftButton);
    // Left plus right, no button, or a point 5 pixels below the header start no drag, so the count
    // stays 1.
    EXPECT_EQ(header->drags, 1);
}

TEST_F(BusmonitorHeaderTest, PressAndMoveOnABoundaryResizesWithoutADrag)
{
    // The last pixel of Interface: 4 * 60 + 60 - 1 = 299.
    const int boundary = header->sectionViewportPosition(4) + header->sectionSize(4) - 1;
    move({boundary, 5}, Qt::NoButton);  // hovering sets the resize cursor
    ASSERT_EQ(header->cursor().shape(), Qt::SplitHCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(boundary, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    move({boundary + 40, 5}, Qt::LeftButton);
    EXPECT_EQ(header->drags, 0);
    // The press on the boundary turns the following move into a resize: no drag and a wider
    // section.
    EXPECT_GT(header->sectionSize(4), 60);
}

TEST_F(BusmonitorHeaderTest, DropMovesTheSectionWhereTheMarkerShowed)
{
    // Timestamp (6) onto Interface (4): marker at the left edge of Interface.
    QLine marker;
    // The enter is sent at Timestamp's own centre and must be accepted; the marker is read between
    // move and drop because the next paint clears it.
    header->whileDragging = [&](QDrag* drag) {
        QDragEnterEvent enter(centreOf(6), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        header->dragEnterEvent(&enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent over(centreOf(4), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        header->dragMoveEvent(&over);
        marker = header->pendingMarker();
        QDropEvent drop(centreOf(4), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        header->dropEvent(&drop);
        EXPECT_TRUE(drop.isAccepted());
    };
    // Read before the drag, because the drop shifts Interface right; it is 4 * 60 = 240.
    const int interfaceLeft = header->sectionViewportPosition(4);
    move(centreOf(6), Qt::LeftButton);
    EXPECT_EQ(marker, QLine(interfaceLeft, 0, interfaceLeft, header->height()));
    EXPECT_EQ(header->visualIndex(6), 4);
    // Timestamp takes Interface's visual place and pushes Interface one place right.
    EXPECT_EQ(header->visualIndex(4), 5);

    // The marker is painted red once, by the next paint.
    QImage painted = header->viewport()->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(interfaceLeft, header->height() / 2)), QColor(Qt::red));
    // The grab paints the viewport; after that one paint, no marker is pending.
    EXPECT_TRUE(header->pendingMarker().isNull());

    // To the right: Sec (0) onto Telegram (3), the marker on Telegram's right edge.
    const int telegramRight = header->sectionViewportPosition(3) + header->sectionSize(3);
    // This drag sends no enter event; a move and a drop alone still reorder the sections.
    header->whileDragging = [&](QDrag* drag) {
        QDragMoveEvent over(centreOf(3), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        header->dragMoveEvent(&over);
        marker = header->pendingMarker();
        QDropEvent drop(centreOf(3), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        header->dropEvent(&drop);
    };
    move(centreOf(0), Qt::LeftButton);
    EXPECT_EQ(marker, QLine(telegramRight, 0, telegramRight, header->height()));
    // Sec leaves visual 0, so Telegram shifts to 2 and Sec lands just after it at 3.
    EXPECT_EQ(header->visualIndex(0), 3);
}

TEST_F(BusmonitorHeaderTest, ForeignDragsAreIgnored)
{
    QMimeData file;
    // URL data carries no "section" entry, so it is not a header drag.
    file.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
    QDragEnterEvent enter(centreOf(3), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    header->dragEnterEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());
    QDragMoveEvent over(centreOf(3), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    // Accepting the events first shows that the handlers ignore them themselves, rather than
    // leaving a default state.
    over.accept();
    header->dragMoveEvent(&over);
    EXPECT_FALSE(over.isAccepted());
    QDropEvent drop(centreOf(3), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    drop.accept();
    header->dropEvent(&drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(header->visualIndex(3), 3);
    EXPECT_TRUE(header->pendingMarker().isNull());
}

}  // namespace
}  // namespace qcl
