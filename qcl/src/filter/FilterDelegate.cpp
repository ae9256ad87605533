/*
 * Supplies the cell editors of the filter table: choice boxes for Active and Action, an editable
 * colour box for Color, and the standard editor for every other column. Each choice box carries
 * the stored number as item data, so setEditorData selects an entry by that data and setModelData
 * writes it back, while the colour box exchanges plain colour text. A user's pick in any of these
 * boxes commits and closes the editor at once through commitAndClose.
 */
#include "filter/FilterDelegate.h"

#include "filter/FilterModel.h"

#include <QColor>
#include <QComboBox>
#include <QKeyEvent>

namespace qcl {

namespace {

// Columns with a choice box instead of the standard editor.
bool isChoiceColumn(int column)
{
    return column == FilterModel::ColumnActive || column == FilterModel::ColumnAction;
}

void addColorEntry(QComboBox* combo, const QString& name, const QColor& color)
{
    // The item data is the QColor so setEditorData can find an entry by colour value, and the
    // decoration role draws the swatch beside the name.
    combo->addItem(name, color);
    combo->setItemData(combo->count() - 1, color, Qt::DecorationRole);
}

}  // namespace

FilterDelegate::FilterDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* FilterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QComboBox* combo = nullptr;
    switch (index.column()) {
    case FilterModel::ColumnAction:
        combo = new QComboBox(parent);
        combo->addItem(FilterModel::tr("Drop"), 0);
        combo->addItem(FilterModel::tr("Hide"), 1);
        combo->addItem(FilterModel::tr("Tag"), 2);
        break;
    case FilterModel::ColumnActive:
        combo = new QComboBox(parent);
        combo->addItem(FilterModel::tr("Active"), 1);
        combo->addItem(FilterModel::tr("Inactive"), 0);
        break;
    case FilterModel::ColumnColor:
        combo = new QComboBox(parent);
        combo->setEditable(true);
        for (const QString& name : QColor::colorNames()) {
            if (name != QLatin1String("transparent"))
                addColorEntry(combo, name, QColor(name));
        }
        break;
    default: return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // activated fires only on a user's choice, not on the setCurrentIndex call in setEditorData,
    // so filling the editor does not commit it.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &FilterDelegate::commitAndClose);
    return combo;
}

void FilterDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo && isChoiceColumn(index.column())) {
        // The Active cell's edit value is a bool, whose toInt gives 1 or 0, the same numbers
        // stored as item data above; a value with no entry gives -1 and leaves nothing selected.
        combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toInt()));
        return;
    }
    if (combo && index.column() == FilterModel::ColumnColor) {
        const QColor color(index.data(Qt::EditRole).toString());
        // When several names share one colour value, findData picks the first listed; a colour not
        // in the list, such as a #rrggbb text, is appended under its name() text so it can still
        // be shown as selected.
        int entry = combo->findData(color);
        if (entry < 0) {
            addColorEntry(combo, color.name(), color);
            entry = combo->count() - 1;
        }
        combo->setCurrentIndex(entry);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void FilterDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo && isChoiceColumn(index.column())) {
        model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    if (combo && index.column() == FilterModel::ColumnColor) {
        // The current text, not the item data, so a name typed into the editable box is stored
        // exactly as typed.
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void FilterDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (index.column() != FilterModel::ColumnColor) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // Only the colour box is placed over a rectangle that reaches past the left edge of its cell.
    editor->setGeometry(option.rect.adjusted(-25, 0, 0, 0));
}

void FilterDelegate::commitAndClose(int)
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor);
}

bool FilterDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Closes this editor unsaved; the revert hint would make the view revert the whole list.
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace qcl
