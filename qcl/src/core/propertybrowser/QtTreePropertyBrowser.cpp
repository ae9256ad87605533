/*
 * Mirrors properties in a two-column QTreeWidget. Each place a property is shown is a
 * QtBrowserItem paired with one tree row, found through _itemOfRow by row and _itemsOfProperty by
 * property. Manager signals drive every structural change after addProperty: insertions, removals,
 * value changes and destruction go through createItem, deleteItem and updateRow. At most one
 * editor is open, tracked by _editedItem and _editor. openEditor and closeEditor are the only
 * places that set them, apart from giveUpEdit. The _deleting counter keeps row deletions from
 * opening editors.
 */
#include "core/propertybrowser/QtTreePropertyBrowser.h"

#include "core/propertybrowser/QtAbstractPropertyManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const int NameColumn = 0;
const int ValueColumn = 1;

} // namespace

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget* parent) : QWidget(parent), _tree(new QTreeWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_tree);
    _tree->setColumnCount(2);
    _tree->setHeaderLabels({tr("Property"), tr("Value")});
    _tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    _tree->setAlternatingRowColors(true);
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree's own editing is off; values change only through factory editors placed as item
    // widgets.
    _tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusProxy(_tree);
    connect(_tree, &QTreeWidget::currentItemChanged, this, &QtTreePropertyBrowser::onCurrentRowChanged);
}

QtTreePropertyBrowser::~QtTreePropertyBrowser()
{
    // The editor and rows go while the managers are still connected. The explicit disconnect then
    // keeps manager signals away for the rest of the destruction.
    clear();
    for (QtAbstractPropertyManager* manager : _watchedManagers)
        disconnect(manager, nullptr, this, nullptr);
}

void QtTreePropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager* manager)
{
    // A factory already destroyed leaves a null QPointer, and only the binding is dropped.
    if (const QPointer<QtAbstractEditorFactoryBase> factory = _factories.take(manager))
        factory->breakConnection(manager);
}

QtBrowserItem* QtTreePropertyBrowser::addProperty(QtProperty* property)
{
    if (!property)
        return nullptr;
    watchManager(property->propertyManager());
    // Position _topLevel.size() appends. Adding the same property again makes a second,
    // independent item.
    QtBrowserItem* item = createItem(property, nullptr, _topLevel.size());
    return item;
}

void QtTreePropertyBrowser::removeProperty(QtProperty* property)
{
    // Only top-level items are searched, and only the first match is removed.
    for (QtBrowserItem* item : _topLevel)
        if (item->property() == property) {
            deleteItem(item);
            return;
        }
}

void QtTreePropertyBrowser::clear()
{
    closeEditor();
    while (!_topLevel.isEmpty())
        deleteItem(_topLevel.last());
}

void QtTreePropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded)
{
    if (item)
        item->_row->setExpanded(expanded);
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem* item) const
{
    return item && item->_row->isExpanded();
}

void QtTreePropertyBrowser::setRootIsDecorated(bool show)
{
    _tree->setRootIsDecorated(show);
}

bool QtTreePropertyBrowser::rootIsDecorated() const
{
    return _tree->rootIsDecorated();
}

QtBrowserItem* QtTreePropertyBrowser::currentItem() const
{
    // A row with no item, or no current row, gives null.
    return _itemOfRow.value(_tree->currentItem());
}

void QtTreePropertyBrowser::setCurrentItem(QtBrowserItem* item)
{
    _tree->setCurrentItem(item ? item->_row : nullptr);
}

QtBrowserItem* QtTreePropertyBrowser::createItem(QtProperty* property, QtBrowserItem* parent, int position)
{
    auto* row = new QTreeWidgetItem;
    auto* item = new QtBrowserItem(property, parent, row);
    // Both maps are filled before the children are built, so their recursion and updateRow find
    // this item.
    _itemOfRow.insert(row, item);
    _itemsOfProperty[property].append(item);
    if (parent) {
        parent->_children.insert(position, item);
        parent->_row->insertChild(position, row);
    } else {
        _topLevel.insert(position, item);
        _tree->insertTopLevelItem(position, row);
    }
    updateRow(item);
    const QList<QtProperty*> children = property->subProperties();
    // A property with two children yields three items, the child rows at positions 0 and 1, each
    // expanded.
    for (int index = 0; index < children.size(); ++index)
        createItem(children.at(index), item, index);
    row->setExpanded(true);
    return item;
}

void QtTreePropertyBrowser::deleteItem(QtBrowserItem* item)
{
    // The tree moves the current row away from a deleted one; that opens no editor.
    ++_deleting;
    if (_editedItem == item)
        closeEditor();
    // Depth-first from the last child. Each recursive call unlinks itself from this item's list,
    // which ends the loop.
    while (!item->_children.isEmpty())
        deleteItem(item->_children.last());
    if (item->_parent)
        item->_parent->_children.removeOne(item);
    else
        _topLevel.removeOne(item);
    auto items = _itemsOfProperty.find(item->_property);
    items->removeOne(item);
    // Empty lists are erased, so items() gives an empty list for a property no longer shown.
    if (items->isEmpty())
        _itemsOfProperty.erase(items);
    _itemOfRow.remove(item->_row);
    delete item->_row;
    delete item;
    --_deleting;
}

void QtTreePropertyBrowser::updateRow(QtBrowserItem* item)
{
    QtProperty* property = item->_property;
    QTreeWidgetItem* row = item->_row;
    row->setText(NameColumn, property->propertyName());
    row->setText(ValueColumn, property->valueText());
    row->setIcon(ValueColumn, property->valueIcon());
    row->setToolTip(NameColumn, property->toolTip());
    row->setToolTip(ValueColumn, property->toolTip());
    row->setDisabled(!property->isEnabled());
}

void QtTreePropertyBrowser::watchManager(QtAbstractPropertyManager* manager)
{
    if (_watchedManagers.contains(manager))
        return;
    _watchedManagers.append(manager);
    connect(manager, &QtAbstractPropertyManager::propertyInserted, this, &QtTreePropertyBrowser::onPropertyInserted);
    connect(manager, &QtAbstractPropertyManager::propertyRemoved, this, &QtTreePropertyBrowser::onPropertyRemoved);
    connect(manager, &QtAbstractPropertyManager::propertyChanged, this, &QtTreePropertyBrowser::onPropertyChanged);
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtTreePropertyBrowser::onPropertyDestroyed);
    // A destroyed manager also loses its factory binding.
    connect(manager, &QObject::destroyed, this, [this, manager] {
        _watchedManagers.removeAll(manager);
        _factories.remove(manager);
    });
}

void QtTreePropertyBrowser::onCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (current == previous)
        return;
    // The editor closes even during deletion; only the opening is suppressed.
    closeEditor();
    if (_deleting > 0)
        return;
    if (QtBrowserItem* item = _itemOfRow.value(current))
        openEditor(item);
}

void QtTreePropertyBrowser::openEditor(QtBrowserItem* item)
{
    QtProperty* property = item->_property;
    if (!property->isEnabled())
        return;
    QtAbstractEditorFactoryBase* factory = _factories.value(property->propertyManager());
    if (!factory)
        return;
    QWidget* editor = factory->createEditor(property, _tree->viewport());
    if (!editor)
        return;
    // Filling its background keeps the cell's own value text from showing through the editor.
    editor->setAutoFillBackground(true);
    // Lets eventFilter see Escape before the window does.
    editor->installEventFilter(this);
    _editedItem = item;
    _editor = editor;
    _tree->setItemWidget(item->_row, ValueColumn, editor);
    // A row clicked in the tree is typed into at once; keys keep moving between rows.
    if (_tree->hasFocus() && QApplication::mouseButtons() != Qt::NoButton)
        editor->setFocus(Qt::MouseFocusReason);
}

void QtTreePropertyBrowser::closeEditor()
{
    QtBrowserItem* item = _editedItem;
    // Cleared first, so a re-entrant call during removal returns at once.
    _editedItem = nullptr;
    if (!item)
        return;
    QWidget* editor = _editor;
    _tree->removeItemWidget(item->_row, ValueColumn);
    // Deleted now rather than later, while its property still exists.
    delete editor;
}

bool QtTreePropertyBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Keys the editor's own children leave alone come here too. The shortcut check is answered as
    // well, so that no Escape shortcut of the window takes the key first.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != _editor || !key || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // A ShortcutOverride is only accepted, which makes Qt deliver the KeyPress that follows; that
    // press gives the edit up.
    if (event->type() == QEvent::KeyPress)
        giveUpEdit();
    event->accept();
    return true;
}

void QtTreePropertyBrowser::giveUpEdit()
{
    QtBrowserItem* item = _editedItem;
    QWidget* editor = _editor;
    if (!item || !editor)
        return;
    editor->blockSignals(true);
    // Blocked first, so whatever the editor emits while its value is put back reaches nobody.
    if (QtAbstractEditorFactoryBase* factory = _factories.value(item->_property->propertyManager()))
        factory->restoreOpeningValue(editor);
    // The old editor is still handling the key: the tree deletes it later.
    _editedItem = nullptr;
    _tree->removeItemWidget(item->_row, ValueColumn);
    editor->hide();
    // The same item gets a fresh editor, which reads the restored value from the manager.
    openEditor(item);
    if (_editor)
        _editor->setFocus(Qt::OtherFocusReason);
}

void QtTreePropertyBrowser::onPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after)
{
    // value() returns a copy, so createItem may grow the lists without disturbing this loop.
    for (QtBrowserItem* parentItem : _itemsOfProperty.value(parent)) {
        int position = 0;
        for (int index = 0; index < parentItem->_children.size(); ++index)
            if (parentItem->_children.at(index)->_property == after)
                position = index + 1;
        createItem(property, parentItem, position);
    }
}

void QtTreePropertyBrowser::onPropertyRemoved(QtProperty* property, QtProperty* parent)
{
    for (QtBrowserItem* parentItem : _itemsOfProperty.value(parent))
        for (QtBrowserItem* child : parentItem->_children)
            if (child->_property == property) {
                deleteItem(child);
                // Breaks at once because deleteItem has just changed the child list being walked.
                break;
            }
}

void QtTreePropertyBrowser::onPropertyChanged(QtProperty* property)
{
    for (QtBrowserItem* item : _itemsOfProperty.value(property)) {
        updateRow(item);
        // Disabling the edited property closes its editor; the row stays.
        if (item == _editedItem && !property->isEnabled())
            closeEditor();
    }
}

void QtTreePropertyBrowser::onPropertyDestroyed(QtProperty* property)
{
    // Each item's sub-rows go with it through deleteItem's recursion.
    for (QtBrowserItem* item : _itemsOfProperty.value(property))
        deleteItem(item);
}
