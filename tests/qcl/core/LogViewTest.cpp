// The log view: copying selections and the whole table, cancelling, Select All, auto-scroll with its
// pause and the forced-scroll interval, and the header's column drags.
#include "core/LogView.h"
#include "core/PendingRows.h"

#include <Poco/Timestamp.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qcl;

namespace {

// A model whose hasPendingTelegrams answer the test sets. While it is true, the view holds back
// forced scrolls that would come within 40 ms of the last one.
class PendingModel : public QStandardItemModel, public PendingRows
{
public:
    using QStandardItemModel::QStandardItemModel;
    bool hasPendingTelegrams() const override { return pending; }
    bool pending = false;
};

// A view whose forced-scroll clock the test moves.
class ClockedLogView : public LogView
{
public:
    // Starts one second ahead of real time, so the first forced scroll counts as long past. Tests
    // advance it in microseconds: 40'000 is 40 ms.
    std::int64_t now = Poco::Timestamp().epochMicroseconds() + 1'000'000;

protected:
    std::int64_t currentMicroseconds() const override { return now; }
};

// Sets the header to H0, H1, and so on, and appends rows. Cell text restarts at r0 on every call,
// so later calls repeat earlier texts.
void fill(QStandardItemModel& model, int rows, int columns)
{
    model.setColumnCount(columns);
    for (int column = 0; column < columns; ++column)
        model.setHeaderData(column, Qt::Horizontal, QStringLiteral("H%1").arg(column));
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> items;
        for (int column = 0; column < columns; ++column)
            items << new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column));
        model.appendRow(items);
    }
}

// Lets the view lay out the inserted rows, which it does from the event loop.
void settle()
{
    QCoreApplication::processEvents();
}

// Cancels the copy's progress dialog as soon as the copy lets events through.
void cancelProgressOf(QWidget* view)
{
    // A zero-delay timer fires only once the copy runs the event loop, which is when its progress
    // dialog exists as a child of the view.
    QTimer::singleShot(0, view, [view] {
        if (auto* progress = view->findChild<QProgressDialog*>())
            progress->cancel();
    });
}

class LogViewTest : public ::testing::Test {
protected:
    // A known text, so a test can tell whether a copy left the clipboard untouched.
    void SetUp() override { QApplication::clipboard()->setText(QStringLiteral("before")); }
    QString clipboard() const { return QApplication::clipboard()->text(); }

    // Declared before the view, so the view is destroyed first and never outlives its model.
    PendingModel model;
    ClockedLogView view;
};

}  // namespace

TEST_F(LogViewTest, CopiesTheSelectionRowByRowWithoutHiddenColumns)
{
    fill(model, 3, 4);
    view.setModel(&model);
    view.setColumnHidden(2, true);
    // Rows 0–1 across all four columns. Hidden column 2 is left out, cells are joined by tabs, and
    // rows by CRLF with nothing after the last row.
    view.selectionModel()->select(QItemSelection(model.index(0, 0), model.index(1, 3)), QItemSelectionModel::Select);
    view.copy();
    EXPECT_EQ(clipboard(), QStringLiteral("r0c0\tr0c1\tr0c3\r\nr1c0\tr1c1\tr1c3"));
    QTest::keySequence(&view, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), QStringLiteral("r0c0\tr0c1\tr0c3\r\nr1c0\tr1c1\tr1c3"));
}

TEST_F(LogViewTest, EmptySelectionLeavesTheClipboard)
{
    fill(model, 2, 2);
    view.setModel(&model);
    view.copy();
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
}

TEST_F(LogViewTest, CopiesAllRowsUnderTheHeader)
{
    fill(model, 2, 3);
    view.setModel(&model);
    view.setColumnHidden(1, true);
    view.copyAll();
    // Unlike a selection copy, copyAll ends every line with CRLF, and its header line also skips
    // hidden columns.
    EXPECT_EQ(clipboard(), QStringLiteral("H0\tH2\r\nr0c0\tr0c2\r\nr1c0\tr1c2\r\n"));
    model.removeRows(0, 2);
    view.copyAll();
    EXPECT_EQ(clipboard(), QStringLiteral("H0\tH2\r\n"));
}

TEST_F(LogViewTest, CancelledCopySelectedCopiesNothing)
{
    // Enough rows for the copy to let events through, so its progress dialog can be cancelled.
    fill(model, 300, 2);
    view.setModel(&model);
    view.selectAll();
    cancelProgressOf(&view);
    view.copy();
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
}

TEST_F(LogViewTest, CancelledCopyAllCopiesTheRowsReadSoFar)
{
    fill(model, 1000, 2);
    view.setModel(&model);
    cancelProgressOf(&view);
    view.copyAll();
    const QStringList lines = clipboard().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_LT(lines.size(), 1001);
    EXPECT_EQ(lines[0], QStringLiteral("H0\tH1"));
    EXPECT_EQ(lines.last(), QStringLiteral("r%1c0\tr%1c1").arg(lines.size() - 2));
}

TEST_F(LogViewTest, SelectAllSelectsEveryCellOrNothing)
{
    view.setModel(&model);
    view.selectAll();
    // Select All on an empty model selects nothing.
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    fill(model, 3, 2);
    view.selectAllAction()->trigger();
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 6);
}

TEST_F(LogViewTest, AutoScrollPausesWhileScrolledUpAndResumesAtTheEnd)
{
    fill(model, 100, 2);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    std::vector<Qt::CheckState> states;
    QObject::connect(&view, &LogView::autoScrollChanged, [&](Qt::CheckState state) { states.push_back(state); });
    // Enabling reports Checked; scrolling up reports PartiallyChecked; returning to the bottom
    // reports Checked again.
    view.setAutoScroll(true);
    fill(model, 1, 2);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    EXPECT_EQ(view.autoScrollState(), Qt::PartiallyChecked);
    // 100 ms pass with no rows pending, so the bar stays at the top only because the user scrolled
    // up.
    view.now += 100'000;
    fill(model, 5, 2);
    settle();
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.autoScrollState(), Qt::Checked);
    EXPECT_EQ(states, (std::vector<Qt::CheckState>{Qt::Checked, Qt::PartiallyChecked, Qt::Checked}));
    // Once off, the state stays Unchecked wherever the bar is moved.
    view.setAutoScroll(false);
    bar->setValue(0);
    EXPECT_EQ(view.autoScrollState(), Qt::Unchecked);
}

TEST_F(LogViewTest, BurstScrollsAtMostEvery40MsAndOnceAtItsEnd)
{
    fill(model, 100, 2);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    view.setAutoScroll(true);
    QScrollBar* bar = view.verticalScrollBar();
    fill(model, 1, 2);
    settle();
    ASSERT_EQ(bar->value(), bar->maximum());  // forced: the last scroll was long ago
    model.pending = true;
    // 10 ms after the forced scroll with rows pending: too soon.
    view.now += 10'000;
    fill(model, 5, 2);
    settle();
    EXPECT_LT(bar->value(), bar->maximum());  // within 40 ms while rows wait: no scroll
    // Now 50 ms since the last scroll, past the 40 ms interval.
    view.now += 40'000;
    fill(model, 1, 2);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());  // 40 ms later: forced again
    view.now += 1'000;
    fill(model, 3, 2);
    settle();
    EXPECT_LT(bar->value(), bar->maximum());
    // No rows pending means the burst has ended, so the view scrolls 1 ms after the last scroll.
    model.pending = false;
    view.now += 1'000;
    fill(model, 1, 2);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());  // the burst's last rows: one more scroll
    EXPECT_EQ(view.autoScrollState(), Qt::Checked);
}

TEST_F(LogViewTest, AcceptsOnlySectionDrags)
{
    view.setModel(&model);
    // Sends a drag-enter to the viewport carrying one MIME type. Only "section" with non-empty
    // data is expected to be accepted.
    const auto entered = [&](const QString& type, const QByteArray& data) {
        QMimeData mime;
        mime.setData(type, data);
        QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(entered(QStringLiteral("section"), QByteArray("3")));
    EXPECT_FALSE(entered(QStringLiteral("section"), QByteArray()));
    EXPECT_FALSE(entered(QStringLiteral("text/plain"), QByteArray("3")));
    EXPECT_TRUE(view.acceptDrops());
}
