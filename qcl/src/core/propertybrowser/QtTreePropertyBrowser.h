// QtTreePropertyBrowser: shows properties as a tree of two columns, the name and the value text
// with its icon; a row's tool tip is its property's, a property's children are the row's children,
// a disabled property is a grey row. The row that becomes current gets the in-place editor of the
// factory bound to its property's manager, in the value cell; the editor goes when another row
// becomes current, the property is disabled or removed, or the browser is cleared, always before
// the property itself goes, so that an editor's last report on closing still reaches it. Another
// cell of the same row keeps the editor: the tree makes the editor's own cell current when the
// editor takes the focus, and a new editor then would replace the one being focused. Escape in the
// editor gives the edit up as in Qt's item views: the factory puts back the value the editor opened
// with, and a fresh editor shows it. The browser never changes a value itself. GUI thread only.
#pragma once

#include "core/propertybrowser/QtAbstractEditorFactory.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// One place where a property is shown; a property added twice has two browser items.
class QtBrowserItem
{
public:
    QtProperty* property() const { return _property; }
    QtBrowserItem* parent() const { return _parent; }
    QList<QtBrowserItem*> children() const { return _children; }

private:
    friend class QtTreePropertyBrowser;
    QtBrowserItem(QtProperty* property, QtBrowserItem* parent, QTreeWidgetItem* row)
        : _property(property), _parent(parent), _row(row)
    {
    }

    QtProperty* _property;
    QtBrowserItem* _parent;
    QTreeWidgetItem* _row;
    QList<QtBrowserItem*> _children;
};

class QtTreePropertyBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit QtTreePropertyBrowser(QWidget* parent = nullptr);
    ~QtTreePropertyBrowser() override;

    // Binds the factory to the manager: the factory creates the editors of its properties.
    template <class Manager>
    void setFactoryForManager(Manager* manager, QtAbstractEditorFactory<Manager>* factory)
    {
        unsetFactoryForManager(manager);
        factory->addPropertyManager(manager);
        _factories.insert(manager, factory);
    }
    void unsetFactoryForManager(QtAbstractPropertyManager* manager);

    // Appends the property and its children as a top-level row.
    QtBrowserItem* addProperty(QtProperty* property);
    void removeProperty(QtProperty* property);
    void clear();

    QList<QtBrowserItem*> topLevelItems() const { return _topLevel; }
    QList<QtBrowserItem*> items(const QtProperty* property) const { return _itemsOfProperty.value(property); }
    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isExpanded(QtBrowserItem* item) const;
    void setRootIsDecorated(bool show);
    bool rootIsDecorated() const;

    QtBrowserItem* currentItem() const;
    void setCurrentItem(QtBrowserItem* item);
    // The open in-place editor, null when none is open.
    QWidget* editor() const { return _editor; }

protected:
    // Escape in the open editor gives the edit up.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void onPropertyRemoved(QtProperty* property, QtProperty* parent);
    void onPropertyChanged(QtProperty* property);
    void onPropertyDestroyed(QtProperty* property);

private:
    QtBrowserItem* createItem(QtProperty* property, QtBrowserItem* parent, int position);
    void deleteItem(QtBrowserItem* item);
    void updateRow(QtBrowserItem* item);
    void watchManager(QtAbstractPropertyManager* manager);
    void openEditor(QtBrowserItem* item);
    void closeEditor();
    // As in Qt's item views: the property gets back the value the editor opened with, and a new
    // editor shows it; the old one reports nothing more.
    void giveUpEdit();

    QTreeWidget* _tree;
    // A factory destroyed before the browser simply opens no more editors.
    QMap<QtAbstractPropertyManager*, QPointer<QtAbstractEditorFactoryBase>> _factories;
    QList<QtAbstractPropertyManager*> _watchedManagers;
    QList<QtBrowserItem*> _topLevel;
    QHash<const QtProperty*, QList<QtBrowserItem*>> _itemsOfProperty;
    QHash<QTreeWidgetItem*, QtBrowserItem*> _itemOfRow;
    int _deleting = 0;
    QtBrowserItem* _editedItem = nullptr;
    QPointer<QWidget> _editor;
};
