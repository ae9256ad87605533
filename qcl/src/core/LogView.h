// A table view for append-only logs such as the bus monitor's telegram list: copies the selected
// cells or the whole table to the clipboard as tab-separated lines (with a cancellable progress
// dialog in about 100 steps), selects all cells, keeps the newest row in view while rows arrive
// (paused while the user has scrolled away from the end, at most one forced scroll per 40 ms during
// a burst) and accepts the column drags ("section") of the bus monitor's header. GUI thread only.
#pragma once

#include <QTableView>

#include <cstdint>

class QAction;

namespace qcl {

class LogView : public QTableView
{
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    // Checked or Unchecked; emits autoScrollChanged when the state changes.
    void setAutoScroll(bool autoScroll);
    Qt::CheckState autoScrollState() const { return _autoScroll; }

    QAction* copySelectedAction() const { return _copySelectedAction; }
    QAction* copyAllAction() const { return _copyAllAction; }
    QAction* selectAllAction() const { return _selectAllAction; }

signals:
    void autoScrollChanged(Qt::CheckState state);

public slots:
    void copy();
    void copyAll();
    void selectAll() override;

protected:
    // The clock of the forced-scroll interval, in microseconds.
    virtual std::int64_t currentMicroseconds() const;

    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    void setAutoScrollState(Qt::CheckState state);
    bool modelHasPendingRows() const;
    void putOnClipboard(const QString& text);

    Qt::CheckState _autoScroll = Qt::Unchecked;
    std::int64_t _lastForcedScroll;  // microseconds
    QAction* _copySelectedAction;
    QAction* _copyAllAction;
    QAction* _selectAllAction;
};

}  // namespace qcl
