// BusmonitorHeader: the horizontal header of the bus monitor's telegram table. Beside the standard
// header it offers a context menu that hides the clicked column or shows and hides single columns
// and the column groups (General, KNX, KIVO), and moves columns by drag and drop: a drag carries
// the section's logical index as "section" data, shows a picture of the section, and a red marker
// line shows where the section will land.
//
// The bus monitor page installs it on the telegram view; the section names come from the model's
// header data (Qt::UserRole holds the short name also for the two icon columns). GUI thread only.
#pragma once

#include <QHeaderView>
#include <QLine>
#include <QPixmap>

#include <array>

class QDrag;
class QMenu;

namespace qcl {

// The column groups of the bus monitor table, in the order the header's menu lists them. Column 1
// (the telegram number) belongs to none and cannot be hidden through the header.
inline constexpr std::array<int, 7> GeneralColumns = {2, 0, 3, 4, 5, 6, 7};
inline constexpr std::array<int, 13> KnxColumns = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
inline constexpr std::array<int, 2> KivoColumns = {8, 9};
inline constexpr int NumberColumn = 1;

class BusmonitorHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit BusmonitorHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The picture a drag of the section shows: a white label of the section's size.
    QPixmap dragPixmap(int logicalIndex);
    // The marker line the next paint draws; a null line when none is pending.
    QLine pendingMarker() const { return _markerPending ? _markerLine : QLine(); }

public slots:
    void showAllKnxSections();
    void hideAllKnxSections();
    void showAllKivoSections();
    void hideAllKivoSections();

protected:
    // Runs the drag and returns what it did; tests replace it, as a drag waits for the mouse.
    virtual Qt::DropAction execDrag(QDrag* drag);

    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString shortName(int logicalIndex) const;
    void addColumnEntry(QMenu& menu, int logicalIndex);
    template <std::size_t N>
    void setSectionsHidden(const std::array<int, N>& sections, bool hidden);

    int _draggedSection = -1;
    QDrag* _drag = nullptr;
    bool _markerPending = false;
    QLine _markerLine;
};

}  // namespace qcl
