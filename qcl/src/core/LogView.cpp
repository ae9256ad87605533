/*
 * Copies are taken either from the selection model or from the whole model, and both end in
 * putOnClipboard; each builds tab-separated, CRLF-ended text while stepping a progress dialog that
 * can stop it. Auto-scroll is a three-state value: Checked follows new rows, PartiallyChecked is a
 * pause that the scroll bar's position sets and clears, and Unchecked is off. rowsInserted
 * combines this state with the currentMicroseconds clock and the model's pending rows to decide
 * when to scroll.
 */
#include "core/LogView.h"

#include "core/PendingRows.h"
#include "core/ProgressSteps.h"

#include <Poco/Timestamp.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace qcl {

namespace {

// 40'000 microseconds is 40 ms, the shortest gap between two forced scrolls.
constexpr std::int64_t kForcedScrollInterval = 40'000;  // microseconds

// The window-modal progress of a copy, shown at once, in about 100 steps.
std::unique_ptr<QProgressDialog> copyProgress(QWidget* parent)
{
    auto progress = std::make_unique<QProgressDialog>(parent);
    progress->setWindowModality(Qt::WindowModal);
    progress->setLabelText(LogView::tr("Copying to the Clipboard ... "));
    progress->setRange(0, 100);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    return progress;
}

}  // namespace

LogView::LogView(QWidget* parent)
    : QTableView(parent)
    , _lastForcedScroll(Poco::Timestamp().epochMicroseconds())
    , _copySelectedAction(new QAction(tr("&Copy selected"), this))
    , _copyAllAction(new QAction(tr("&Copy all"), this))
    , _selectAllAction(new QAction(tr("Select All"), this))
{
    _copySelectedAction->setStatusTip(tr("Copy the selected traces as plain text into clipboard"));
    _copyAllAction->setStatusTip(tr("Copy all traces as plain text into clipboard"));
    _selectAllAction->setShortcuts(QKeySequence::SelectAll);
    connect(_copySelectedAction, &QAction::triggered, this, &LogView::copy);
    connect(_copyAllAction, &QAction::triggered, this, &LogView::copyAll);
    connect(_selectAllAction, &QAction::triggered, this, &LogView::selectAll);
    addAction(_copySelectedAction);
    addAction(_copyAllAction);
    addAction(_selectAllAction);
    setAcceptDrops(true);
}

void LogView::setAutoScroll(bool autoScroll)
{
    setAutoScrollState(autoScroll ? Qt::Checked : Qt::Unchecked);
}

void LogView::copy()
{
    const auto progress = copyProgress(this);
    // selectedIndexes comes in selection order, so it is sorted by row and then by column to give
    // reading order.
    QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    const int step = progressStep(indexes.size());
    QString text;
    int previousRow = -1;
    bool first = true;
    for (int i = 0; i < indexes.size(); ++i) {
        const QModelIndex& index = indexes.at(i);
        if (!isColumnHidden(index.column())) {
            if (!first)
                text += index.row() == previousRow ? QStringLiteral("\t") : QStringLiteral("\r\n");
            text += index.data(Qt::DisplayRole).toString();
            previousRow = index.row();
            first = false;
        }
        // Hidden cells still count as steps, and a cancelled copy returns without touching the
        // clipboard.
        if (cancelledAt(*progress, i, step))
            return;
    }
    putOnClipboard(text);
}

void LogView::copyAll()
{
    // The dialog is shown even when there is no model to copy.
    const auto progress = copyProgress(this);
    QAbstractItemModel* source = model();
    if (!source)
        return;
    const int rows = source->rowCount();
    const int columns = source->columnCount();
    std::vector<int> visible;
    for (int column = 0; column < columns; ++column) {
        if (!isColumnHidden(column))
            visible.push_back(column);
    }
    QString text;
    const auto appendLine = [&](const auto& cellText) {
        for (std::size_t i = 0; i < visible.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\t');
            text += cellText(visible[i]);
        }
        text += QStringLiteral("\r\n");
    };
    // The first line holds the visible columns' header texts.
    appendLine([&](int column) { return source->headerData(column, Qt::Horizontal).toString(); });
    const int step = progressStep(rows);
    for (int row = 0; row < rows; ++row) {
        const int before = text.size();
        appendLine([&](int column) { return source->index(row, column).data(Qt::DisplayRole).toString(); });
        if (row == 0) {
            // One allocation for the whole text, estimated from the first row (while it stays far
            // below the largest possible text).
            const qint64 estimate = before + qint64(text.size() - before) * rows * 11 / 10;
            if (estimate < (qint64(1) << 28))
                text.reserve(static_cast<int>(estimate));
        }
        // A cancel keeps the rows built so far, and they still go to the clipboard.
        if (cancelledAt(*progress, row, step))
            break;
    }
    putOnClipboard(text);
}

void LogView::selectAll()
{
    QAbstractItemModel* source = model();
    // An empty model, or one with no selection model, selects nothing.
    if (!source || !selectionModel() || source->rowCount() < 1 || source->columnCount() < 1)
        return;
    // A single range from the top-left cell to the bottom-right cell covers every cell.
    const QItemSelection all(source->index(0, 0), source->index(source->rowCount() - 1, source->columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::Select);
}

std::int64_t LogView::currentMicroseconds() const
{
    // Being virtual lets a subclass supply its own clock to the forced-scroll check.
    return Poco::Timestamp().epochMicroseconds();
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    // The copy key sequence goes to copy, so it uses the same sorted, tab-separated format as the
    // menu action.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LogView::dragEnterEvent(QDragEnterEvent* event)
{
    QTableView::dragEnterEvent(event);
    const QMimeData* data = event->mimeData();
    // Only drags that carry non-empty "section" data are accepted; the base class runs first.
    if (data && !data->data(QStringLiteral("section")).isEmpty())
        event->accept();
    else
        event->ignore();
}

void LogView::dragMoveEvent(QDragMoveEvent* event)
{
    QTableView::dragMoveEvent(event);
    // Every move is accepted once a drag has entered.
    event->accept();
}

void LogView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // Scrolling happens only while following; a maximum of 0 means every row is already visible.
    if (_autoScroll != Qt::Checked || verticalScrollBar()->maximum() == 0)
        return;
    const std::int64_t now = currentMicroseconds();
    // Within 40 ms of the last forced scroll, the view scrolls only when the model has no pending
    // rows, and this does not restart the interval. For example, after a forced scroll at 0 ms, a
    // row at 10 ms with rows pending is not scrolled to, while a row at 45 ms forces a scroll and
    // restarts the interval there.
    if (now - _lastForcedScroll < kForcedScrollInterval) {
        if (!modelHasPendingRows())
            scrollToBottom();
        return;
    }
    scrollToBottom();
    _lastForcedScroll = now;
}

void LogView::verticalScrollbarValueChanged(int value)
{
    QTableView::verticalScrollbarValueChanged(value);
    const int maximum = verticalScrollBar()->maximum();
    // Leaving the end pauses following and returning to the end resumes it. Unchecked is never
    // changed here, and scrollToBottom lands on the maximum, so it keeps Checked.
    if (_autoScroll == Qt::Checked && value != maximum)
        setAutoScrollState(Qt::PartiallyChecked);
    else if (_autoScroll == Qt::PartiallyChecked && value == maximum)
        setAutoScrollState(Qt::Checked);
}

void LogView::setAutoScrollState(Qt::CheckState state)
{
    // The signal is emitted only on a real change.
    if (state == _autoScroll)
        return;
    _autoScroll = state;
    emit autoScrollChanged(state);
}

bool LogView::modelHasPendingRows() const
{
    // A model that does not implement PendingRows counts as having none pending.
    const auto* pending = dynamic_cast<const PendingRows*>(model());
    return pending && pending->hasPendingTelegrams();
}

void LogView::putOnClipboard(const QString& text)
{
    // Empty text leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

}  // namespace qcl
