#include "app/ConfigurationDelegate.h"

#include "app/ConfigurationModel.h"
#include "core/HexLineEdit.h"
#include "core/HexText.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace talvo {

namespace {

constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 24;

bool hasId(const QModelIndex& index, int itemId)
{
    const QVariant id = index.data(ConfigurationModel::IdRole);
    return id.isValid() && id.toInt() == itemId;
}

bool isLockItem(const QModelIndex& index)
{
    return hasId(index, FdskLockStateItem);
}

// The hint with which a key ends an edit, as the base delegate gives it; none for other events.
std::optional<QAbstractItemDelegate::EndEditHint> endingHint(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return std::nullopt;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QAbstractItemDelegate::SubmitModelCache;
    case Qt::Key_Tab:
        return QAbstractItemDelegate::EditNextItem;
    case Qt::Key_Backtab:
        return QAbstractItemDelegate::EditPreviousItem;
    default:
        return std::nullopt;
    }
}

}  // namespace

QWidget* ConfigurationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    if (index.column() != ConfigurationModel::ValueColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (isLockItem(index)) {
        auto* choice = new QComboBox(parent);
        choice->addItem(QStringLiteral("00 (Unlocked)"), 0);
        choice->addItem(QStringLiteral("01 (Locked)"), 1);
        return choice;
    }
    auto* edit = new qcl::HexLineEdit(parent);
    edit->setByteCount(index.data(ConfigurationModel::SizeRole).toInt());
    edit->setWholeEntry(hasId(index, FdskItem));
    return edit;
}

void ConfigurationDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (index.column() == ConfigurationModel::ValueColumn) {
        const QVariant value = index.data(Qt::EditRole);
        auto* choice = qobject_cast<QComboBox*>(editor);
        auto* edit = qobject_cast<qcl::HexLineEdit*>(editor);
        if (choice && isLockItem(index)) {
            choice->setCurrentIndex(choice->findData(value, Qt::UserRole));
            return;
        }
        if (edit) {
            // The bytes from the first pair on; a value not known (the FDSK) as blank pairs, never
            // as zeros. The view then selects the text, so typing replaces it.
            const QString text = value.canConvert<QString>() ? value.toString() : QString();
            try {
                const QByteArray bytes = qcl::hexToByteArray(text, QStringLiteral(" "));
                if (bytes.isEmpty())
                    edit->clearBytes();
                else
                    edit->setByteArray(bytes);
            } catch (...) {
                // A value that is no hex text leaves the editor as it is.
            }
            return;
        }
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ConfigurationDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() == ConfigurationModel::ValueColumn) {
        auto* choice = qobject_cast<QComboBox*>(editor);
        auto* edit = qobject_cast<qcl::HexLineEdit*>(editor);
        if (choice && isLockItem(index)) {
            model->setData(index, choice->currentData(), Qt::EditRole);
            return;
        }
        if (edit) {
            // A value not known stays so unless the user typed (leaving the editor fills its blank
            // pairs with zeros).
            if (edit->isModified() || !index.data(Qt::EditRole).toString().isEmpty())
                model->setData(index, qcl::byteArrayToHex(edit->byteArray(), QStringLiteral(" ")), Qt::EditRole);
            return;
        }
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool ConfigurationDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* edit = qobject_cast<qcl::HexLineEdit*>(object);
    if (edit && edit->wholeEntry() && !edit->isComplete()) {
        // Leaving the editor: the base then closes it, without committing a short entry itself.
        if (event->type() == QEvent::FocusOut)
            emit commitData(edit);
        if (const std::optional<EndEditHint> hint = endingHint(event)) {
            emit commitData(edit);
            emit closeEditor(edit, *hint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool ConfigurationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        _pressed = event->type() == QEvent::MouseButtonPress;
        // Only a command button shows the mouse button. A change announced for a value cell would
        // set its open editor anew and drop what the user types.
        if (index.column() == ConfigurationModel::CommandColumn)
            emit model->dataChanged(index, index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void ConfigurationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant command = index.data(Qt::DisplayRole);
    if (index.column() != ConfigurationModel::CommandColumn || !command.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    const QRect cell = option.rect;
    const int width = std::min(cell.width(), ButtonWidth);
    const int height = std::min(cell.height(), ButtonHeight);
    QStyleOptionButton button;
    button.rect = QRect(cell.left() + (cell.width() - width) / 2, cell.top() + (cell.height() - height) / 2, width, height);
    button.palette = option.palette;
    button.text = command.toString();
    const bool sunken = _pressed && (option.state & QStyle::State_HasFocus);
    button.state = QStyle::State_Enabled | (sunken ? QStyle::State_Sunken : QStyle::State_Raised);
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
    painter->restore();
}

}  // namespace talvo
