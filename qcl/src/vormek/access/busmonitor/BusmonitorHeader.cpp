/*
 * Extends the table header with a column menu and with column moves by drag and drop. A
 * left-button move over a section starts a drag that carries the section's logical index, and
 * _drag and _draggedSection let the enter, move and drop handlers recognise that drag. Each drag
 * move over another section stores a marker line, and the next paint draws it once in red. The
 * drop moves the dragged section to the visual place under the cursor, while the menu's actions
 * hide and show sections singly or by group.
 */
#include "vormek/access/busmonitor/BusmonitorHeader.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

namespace qcl {

namespace {

// The format under which a drag carries the logical index as decimal text, e.g. "7"; drag move and
// drop ignore data without it.
const QString SectionFormat = QStringLiteral("section");

bool hasSectionData(const QMimeData* data)
{
    return data && data->hasFormat(SectionFormat);
}

void addHeading(QMenu& menu, const QString& text)
{
    // A disabled entry works as a group heading that cannot be triggered.
    menu.addAction(text)->setEnabled(false);
}

}  // namespace

BusmonitorHeader::BusmonitorHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
}

void BusmonitorHeader::showAllKnxSections()
{
    setSectionsHidden(KnxColumns, false);
}

void BusmonitorHeader::hideAllKnxSections()
{
    setSectionsHidden(KnxColumns, true);
}

void BusmonitorHeader::showAllKivoSections()
{
    setSectionsHidden(KivoColumns, false);
}

void BusmonitorHeader::hideAllKivoSections()
{
    setSectionsHidden(KivoColumns, true);
}

template <std::size_t N>
void BusmonitorHeader::setSectionsHidden(const std::array<int, N>& sections, bool hidden)
{
    for (int section : sections)
        setSectionHidden(section, hidden);
}

QString BusmonitorHeader::shortName(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::UserRole).toString() : QString();
}

QPixmap BusmonitorHeader::dragPixmap(int logicalIndex)
{
    QLabel label;
    label.setFrameShape(QFrame::StyledPanel);
    label.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    label.setStyleSheet(QStringLiteral("QLabel { background: white }"));
    label.setFixedSize(sectionSize(logicalIndex), height());
    // Columns 2 and 5 show a picture in place of a heading text.
    if (logicalIndex == 2)
        label.setPixmap(QPixmap(QStringLiteral(":/images/protocol.png")));
    else if (logicalIndex == 5)
        label.setPixmap(QPixmap(QStringLiteral(":/images/direction.png")));
    else if (model())
        label.setText(model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
    QPixmap pixmap(label.size());
    label.render(&pixmap);
    return pixmap;
}

Qt::DropAction BusmonitorHeader::execDrag(QDrag* drag)
{
    return drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void BusmonitorHeader::mouseMoveEvent(QMouseEvent* event)
{
    // Only a pure left-button drag starts a move; with the split cursor the press is on a section
    // border, and the base class resizes instead.
    if (event->buttons() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor) {
        const int position = orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y();
        _draggedSection = logicalIndexAt(position);
        // With no section under the cursor, or with the cursor above or below the header, no drag
        // starts and the base handling is skipped.
        if (_draggedSection < 0 || event->pos().y() < 0 || event->pos().y() > height()) {
            event->ignore();
            return;
        }
        const QPixmap pixmap = dragPixmap(_draggedSection);
        auto* data = new QMimeData;
        data->setData(SectionFormat, QByteArray::number(_draggedSection));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
        _drag = drag;
        // execDrag blocks until the drop or the cancel, and _drag is set only for that span, so
        // dragEnterEvent finds it null for drags from elsewhere.
        execDrag(drag);
        _drag = nullptr;
    }
    QHeaderView::mouseMoveEvent(event);
    event->accept();
}

void BusmonitorHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // The marker is drawn on one paint only; clearing the flag lets the following repaint remove
    // it unless a new drag move sets it again.
    if (_markerPending) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::red, 5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(QBrush(Qt::red, Qt::Dense1Pattern));
        painter.drawLine(_markerLine);
        _markerPending = false;
    }
    event->accept();
}

void BusmonitorHeader::contextMenuEvent(QContextMenuEvent* event)
{
    const int section = logicalIndexAt(event->pos());
    if (section < 0)
        return;
    QMenu menu(this);
    QAction* hide = menu.addAction(QIcon(QStringLiteral(":/images/delete.png")),
                                   tr("Hide '%1' Column").arg(shortName(section)));
    connect(hide, &QAction::triggered, this, [this, section] { hideSection(section); });
    // The number column can't be hidden here, and since it belongs to no group, no column entry
    // lists it.
    hide->setEnabled(section != NumberColumn);
    menu.addSeparator();
    const QIcon knx(QStringLiteral(":/images/knx.png"));
    const QIcon kivo(QStringLiteral(":/images/kivo.png"));
    connect(menu.addAction(knx, tr("Show All KNX Columns")), &QAction::triggered, this,
            &BusmonitorHeader::showAllKnxSections);
    connect(menu.addAction(knx, tr("Hide All KNX Columns")), &QAction::triggered, this,
            &BusmonitorHeader::hideAllKnxSections);
    connect(menu.addAction(kivo, tr("Show All KIVO Columns")), &QAction::triggered, this,
            &BusmonitorHeader::showAllKivoSections);
    connect(menu.addAction(kivo, tr("Hide All KIVO Columns")), &QAction::triggered, this,
            &BusmonitorHeader::hideAllKivoSections);
    menu.addSeparator();
    addHeading(menu, tr("-- General Columns --"));
    for (int column : GeneralColumns)
        addColumnEntry(menu, column);
    addHeading(menu, tr("-- KNX Columns --"));
    for (int column : KnxColumns)
        addColumnEntry(menu, column);
    addHeading(menu, tr("-- KIVO Columns --"));
    for (int column : KivoColumns)
        addColumnEntry(menu, column);
    menu.exec(event->globalPos());
}

void BusmonitorHeader::addColumnEntry(QMenu& menu, int logicalIndex)
{
    QAction* entry = menu.addAction(shortName(logicalIndex));
    entry->setCheckable(true);
    // The check mark shows visibility as it was when the menu opened; toggling it hides or shows
    // just that column.
    entry->setChecked(!isSectionHidden(logicalIndex));
    connect(entry, &QAction::toggled, this, [this, logicalIndex](bool checked) {
        setSectionHidden(logicalIndex, !checked);
    });
}

void BusmonitorHeader::dragEnterEvent(QDragEnterEvent* event)
{
    if (!_drag) {
        event->ignore();
        return;
    }
    _drag->setDragCursor(QPixmap(QStringLiteral(":/images/aero_arrow.png")), Qt::MoveAction);
    QHeaderView::dragEnterEvent(event);
    event->accept();
}

void BusmonitorHeader::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (_drag)
        _drag->setDragCursor(QPixmap(QStringLiteral(":/images/nodrop_16x16.png")), Qt::MoveAction);
    QHeaderView::dragLeaveEvent(event);
    event->accept();
}

void BusmonitorHeader::dragMoveEvent(QDragMoveEvent* event)
{
    if (!hasSectionData(event->mimeData())) {
        event->ignore();
        return;
    }
    const int position = orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y();
    const int targetVisual = visualIndexAt(position);
    const int target = logicalIndex(targetVisual);
    // The marker goes at the target's left edge, or at its right edge when the dragged section
    // lies left of it: dragging visual 1 onto visual 3 at position 300 with width 100 marks x =
    // 400. An x of -1 means the target is out of view and nothing is marked.
    int x = sectionViewportPosition(target);
    if (visualIndex(_draggedSection) < targetVisual && x != -1)
        x += sectionSize(target);
    // Over the dragged section itself no marker is stored, so none is drawn.
    if (logicalIndexAt(position) != _draggedSection && x != -1) {
        _markerLine = QLine(x, 0, x, height());
        _markerPending = true;
        viewport()->update();
    }
    viewport()->update();
    QHeaderView::dragMoveEvent(event);
    event->accept();
}

void BusmonitorHeader::dropEvent(QDropEvent* event)
{
    if (!hasSectionData(event->mimeData())) {
        event->ignore();
        return;
    }
    const int position = orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y();
    // The section moves from its current visual place to the one under the drop point.
    moveSection(visualIndex(_draggedSection), visualIndexAt(position));
    QHeaderView::dropEvent(event);
    event->accept();
}

}  // namespace qcl
