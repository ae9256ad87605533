// FilterDelegate: the cell editors of the filter list (FilterModel): choice boxes for Active and
// Action that commit and close as soon as an entry is chosen, and a colour box listing Qt's colour
// names with swatches, in which a name can also be typed. Escape closes a cell editor without
// touching the rest of the list: the item views' default answer to Escape would revert the whole
// model and drop every unapplied edit. GUI thread only.
#pragma once

#include <QStyledItemDelegate>

namespace qcl {

class FilterDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FilterDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

public slots:
    // Commits the editor that sent the signal and closes it.
    void commitAndClose(int);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace qcl
