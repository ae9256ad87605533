/*
 * A read-only Qt item model over a tree of TreeItem objects. Parents own their children through
 * shared pointers, and each child holds only a weak link back to its parent. The model does not
 * put item pointers in its indexes. index() gives each item a number the first time it is
 * requested and records it in _items. parent, rowCount, data and flags look items up by that
 * number, and an unknown number gives an empty answer. Cell contents come from the item's virtual
 * methods, which itemData maps to Qt roles. reset swaps in a fresh root and forgets every number.
 */
#include "core/AbstractTreeItemModel.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QColor>
#include <QFont>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    // The logger is looked up once and then reused.
    static Poco::Logger& instance = Poco::Logger::get("qcl.core.AbstractTreeItemModel");
    return instance;
}

// The property key that holds an item's type name.
const std::string TreeItemTypeKey = "TreeItemType";

}  // namespace

TreeItem::TreeItem()
{
    _properties.setProperty(TreeItemTypeKey, std::string("TreeItem"));
}

TreeItem::~TreeItem() = default;

QString TreeItem::text() const
{
    return {};
}

bool TreeItem::isEditable(int) const
{
    return false;
}

bool TreeItem::isHighlighted(int) const
{
    return false;
}

bool TreeItem::isStrikeOut(int) const
{
    return false;
}

bool TreeItem::hasNote(int) const
{
    return false;
}

QString TreeItem::note(int) const
{
    return {};
}

QVariant TreeItem::data(int) const
{
    return {};
}

QVariant TreeItem::editData(int column) const
{
    // By default the editor gets the same value that is displayed.
    return data(column);
}

Poco::Dynamic::Var TreeItem::getProperty(const std::string& key) const
{
    return _properties.getProperty(key);
}

void TreeItem::setProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    _properties.setProperty(key, value);
}

TreeItem::Ptr TreeItem::parent() const
{
    // Empty when the item never got a parent or its parent no longer exists.
    return _parent.lock();
}

void TreeItem::setParent(const Ptr& parent)
{
    _parent = parent;
}

const std::vector<TreeItem::Ptr>& TreeItem::children() const
{
    return _children;
}

std::uint32_t TreeItem::id() const
{
    return _id;
}

void TreeItem::setId(std::uint32_t id)
{
    _id = id;
}

std::int32_t TreeItem::row() const
{
    return _row;
}

void TreeItem::appendChild(const Ptr& parent, const Ptr& child)
{
    // The row is the child's position at the time it was appended: a third child gets row 2.
    // Nothing here renumbers it later.
    child->_row = static_cast<std::int32_t>(parent->_children.size());
    // The parent is passed as a Ptr so the child can keep a weak link to it; the model is not
    // notified of the new row.
    child->setParent(parent);
    parent->_children.push_back(child);
}

AbstractTreeItemModel::AbstractTreeItemModel(QObject* parent)
    : QAbstractItemModel(parent), _root(std::make_shared<TreeItem>())
{
}

AbstractTreeItemModel::~AbstractTreeItemModel() = default;

QModelIndex AbstractTreeItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex bounds row and column by rowCount and columnCount, so the at() below stays in
    // range.
    if (!hasIndex(row, column, parent))
        return {};
    // An invalid parent index means the top level, under the root.
    const TreeItem::Ptr parentItem = parent.isValid() ? itemFromId(static_cast<std::uint32_t>(parent.internalId())) : _root;
    if (!parentItem)
        return {};
    const TreeItem::Ptr& child = parentItem->children().at(static_cast<std::size_t>(row));
    const auto registered = _items.find(child->id());
    // A new number is given when the item has none (0), its number is not registered, or that
    // number belongs to another item, for example after reset emptied the map. Numbers are
    // pre-incremented, so 0 is never handed out: after a reset the first item requested gets 1.
    // The map keeps a shared pointer to every item it numbered until the next reset.
    if (child->id() == 0 || registered == _items.end() || registered->second != child) {
        child->setId(++_lastId);
        _items[child->id()] = child;
    }
    return createIndex(row, column, static_cast<quintptr>(child->id()));
}

QModelIndex AbstractTreeItemModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const TreeItem::Ptr item = itemFromId(static_cast<std::uint32_t>(index.internalId()));
    if (!item)
        return {};
    const TreeItem::Ptr parentItem = item->parent();
    // Items directly under the root have the invalid index as their parent.
    if (!parentItem || parentItem == _root)
        return {};
    // The parent's index uses its stored row and column 0.
    return createIndex(parentItem->row(), 0, static_cast<quintptr>(parentItem->id()));
}

int AbstractTreeItemModel::rowCount(const QModelIndex& parent) const
{
    // Only cells in column 0 have children.
    if (parent.column() > 0)
        return 0;
    const TreeItem::Ptr item = parent.isValid() ? itemFromId(static_cast<std::uint32_t>(parent.internalId())) : _root;
    // An unknown number counts as zero rows.
    return item ? static_cast<int>(item->children().size()) : 0;
}

QVariant AbstractTreeItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // An exception from an item's override is logged and gives an empty value, so it never reaches
    // the view.
    try {
        const TreeItem::Ptr item = itemFromId(static_cast<std::uint32_t>(index.internalId()));
        if (!item)
            return {};
        if (role == Qt::UserRole)
            return QVariant::fromValue(item);
        return itemData(*item, index.column(), role);
    } catch (const Poco::Exception& e) {
        logger().warning(fmt::format("Unexpected Exception in data(): {}", e.displayText()), __FILE__, __LINE__);
    } catch (...) {
        logger().warning("Unexpected Exception in data()", __FILE__, __LINE__);
    }
    return {};
}

QVariant AbstractTreeItemModel::itemData(const TreeItem& item, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return item.data(column);
    case Qt::EditRole:
        return item.editData(column);
    case Qt::ToolTipRole:
    case Qt::WhatsThisRole:
        // A note shows as both tooltip and What's This text; the background case below also
        // colours a noted cell yellow.
        return item.hasNote(column) ? QVariant(item.note(column)) : QVariant();
    case Qt::FontRole:
        if (item.isStrikeOut(column)) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        return item.hasNote(column) ? QVariant(QColor(Qt::yellow)) : QVariant();
    case Qt::ForegroundRole:
        // Highlighted cells get red text.
        return item.isHighlighted(column) ? QVariant(QColor(Qt::red)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags AbstractTreeItemModel::flags(const QModelIndex& index) const
{
    // Starts from the base flags; only items that report themselves editable add ItemIsEditable.
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (index.isValid()) {
        const TreeItem::Ptr item = itemFromId(static_cast<std::uint32_t>(index.internalId()));
        if (item && item->isEditable(index.column()))
            result |= Qt::ItemIsEditable;
    }
    return result;
}

void AbstractTreeItemModel::reset()
{
    beginResetModel();
    // Every number is dropped, so indexes made before the reset no longer find their items.
    _items.clear();
    _lastId = 0;
    auto root = std::make_shared<TreeItem>();
    // The new root keeps the old root's properties, with the type name set back to "TreeItem"; the
    // old root's children are dropped.
    root->_properties = _root->_properties;
    root->setProperty(TreeItemTypeKey, std::string("TreeItem"));
    _root = std::move(root);
    endResetModel();
}

TreeItem::Ptr AbstractTreeItemModel::rootItem() const
{
    return _root;
}

TreeItem::Ptr AbstractTreeItemModel::itemFromId(std::uint32_t id) const
{
    const auto found = _items.find(id);
    // An unknown number gives null, which every caller above treats as an empty answer.
    return found == _items.end() ? nullptr : found->second;
}

}  // namespace qcl
