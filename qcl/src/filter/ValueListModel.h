// ValueListModel: the list of values that a number-list or address-list detail editor edits, as a
// table model with one row per value in list order (duplicates allowed). modified() reports every
// change of the list, upon which the editor reports its new expression. Subclasses give the columns:
// NumbersFilterViewModel (Hex, Dec), AddressesModel (Hex, individual and group notation). GUI thread
// only.
#pragma once

#include <QAbstractTableModel>

#include <algorithm>
#include <vector>

namespace qcl {

class ValueListModelBase : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual void removeValueAt(int row) = 0;

signals:
    void modified();
};

template <typename Value>
class ValueListModel : public ValueListModelBase
{
public:
    using ValueListModelBase::ValueListModelBase;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_values.size());
    }

    const std::vector<Value>& values() const { return _values; }
    bool contains(Value value) const { return std::find(_values.begin(), _values.end(), value) != _values.end(); }

    // Replaces the list and reports it.
    void setValues(const std::vector<Value>& values)
    {
        if (!_values.empty()) {
            beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
            _values.clear();
            endRemoveRows();
        }
        if (!values.empty()) {
            beginInsertRows(QModelIndex(), 0, static_cast<int>(values.size()) - 1);
            _values = values;
            endInsertRows();
        }
        emit modified();
    }

    void append(Value value)
    {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        _values.push_back(value);
        endInsertRows();
        emit modified();
    }

    void removeValueAt(int row) override
    {
        if (row < 0 || row >= rowCount())
            return;
        beginRemoveRows(QModelIndex(), row, row);
        _values.erase(_values.begin() + row);
        endRemoveRows();
        emit modified();
    }

protected:
    // The value of a valid index inside the list, or null.
    const Value* valueAt(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= _values.size())
            return nullptr;
        return &_values[static_cast<std::size_t>(index.row())];
    }

    void replaceValue(int row, Value value)
    {
        _values[static_cast<std::size_t>(row)] = value;
        emit modified();
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

private:
    std::vector<Value> _values;
};

}  // namespace qcl
