// ConfigurationDelegate: the editors and command buttons of the configuration table. A value cell
// is edited in a HexLineEdit that takes exactly the item's number of bytes (SizeRole) and opens with
// its text selected, so that what the user types is what the cell gets; a value that is not known
// opens as blank pairs, and an editor left without typing changes nothing. The pairs not typed are
// zeros, except in the FDSK's editor (whole entry): Return, Tab or leaving it hand the model what
// was typed even when pairs are missing, and the model refuses such a key with its reason (where
// the base delegate would keep the editor open, or close it, without a word). The FDSK write lock is
// chosen from two entries; the Command column is drawn as a push button that looks pressed
// only while the mouse button is held on the focused cell. The main window installs it on its
// table view with CenteredBoxProxyStyle. GUI thread only.
#pragma once

#include <QStyledItemDelegate>

namespace talvo {

class ConfigurationDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool _pressed = false;
};

}  // namespace talvo
