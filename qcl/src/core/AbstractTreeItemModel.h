// TreeItem and AbstractTreeItemModel: a generic Qt item model over a tree of shared items.
//
// Each item keeps its data in a property collection and answers, per column, what to show and how
// to decorate it (text, edit value, note as tool tip on a yellow background, red highlight, struck
// out font). The model maps Qt's indexes to items through small integer ids that it hands out the
// first time a view asks for an item; every item that got an id stays registered, and alive,
// until the next reset. The bus monitor's frame interpretation tree derives its items and model
// from these classes. GUI thread only.
#pragma once

#include "utility/PropertyCollection.h"

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qcl {

class TreeItem {
public:
    using Ptr = std::shared_ptr<TreeItem>;

    TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;
    virtual ~TreeItem();

    virtual QString text() const;
    virtual bool isEditable(int column) const;
    virtual bool isHighlighted(int column) const;
    virtual bool isStrikeOut(int column) const;
    virtual bool hasNote(int column) const;
    virtual QString note(int column) const;
    virtual QVariant data(int column) const;
    // The value an editor starts from; data(column) unless an item says otherwise.
    virtual QVariant editData(int column) const;

    // Throws as the collection does when the key is missing.
    Poco::Dynamic::Var getProperty(const std::string& key) const;
    void setProperty(const std::string& key, const Poco::Dynamic::Var& value);

    // Empty for the root and once the parent is gone.
    Ptr parent() const;
    void setParent(const Ptr& parent);
    const std::vector<Ptr>& children() const;
    std::uint32_t id() const;
    void setId(std::uint32_t id);
    std::int32_t row() const;

    // Appends child to parent's children, makes parent its parent and sets its row.
    static void appendChild(const Ptr& parent, const Ptr& child);

private:
    friend class AbstractTreeItemModel;  // a reset carries the root's properties over

    std::uint32_t _id = 0;
    std::int32_t _row = 0;
    vormek::utility::PropertyCollection _properties;
    std::weak_ptr<TreeItem> _parent;
    std::vector<Ptr> _children;
};

class AbstractTreeItemModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit AbstractTreeItemModel(QObject* parent = nullptr);
    ~AbstractTreeItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drops every item and id and starts over with a new root that keeps the old root's
    // properties; one model reset.
    void reset();
    TreeItem::Ptr rootItem() const;
    // The item registered under the id; empty for an id never handed out since the last reset.
    TreeItem::Ptr itemFromId(std::uint32_t id) const;

private:
    QVariant itemData(const TreeItem& item, int column, int role) const;

    mutable std::uint32_t _lastId = 0;
    TreeItem::Ptr _root;
    mutable std::map<std::uint32_t, TreeItem::Ptr> _items;
};

}  // namespace qcl

Q_DECLARE_METATYPE(qcl::TreeItem::Ptr)
