/*
 * Fills a two-column table from a property collection. setProperties converts each key's value to
 * text once and stores the pair in _rows, and rowCount and data only read from it.
 */
#include "filter/PropertiesModel.h"

#include "utility/LoggerFormatter.h"
#include "utility/PropertyCollection.h"

namespace qcl {

int PropertiesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int PropertiesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PropertiesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) ||
        static_cast<std::size_t>(index.row()) >= _rows.size())
        return QVariant();
    // A row stores the value first and the key second, while column 0 shows the key and column 1
    // the value.
    const auto& [value, key] = _rows[static_cast<std::size_t>(index.row())];
    if (index.column() == 0)
        return QString::fromStdString(key);
    if (index.column() == 1)
        return QString::fromStdString(value);
    return QVariant();
}

QVariant PropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
        return section == 0 ? tr("Key") : tr("Value");
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PropertiesModel::setProperties(const vormek::utility::PropertyCollection& properties)
{
    // The old rows go first as one signalled block, so an empty collection leaves an empty table.
    if (!_rows.empty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        _rows.clear();
        endRemoveRows();
    }
    std::vector<std::string> keys;
    properties.getKeys(keys);
    if (keys.empty())
        return;
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(keys.size());
    for (const std::string& key : keys)
        rows.emplace_back(vormek::utility::valueToString(properties.getProperty(key, Poco::Dynamic::Var()), false, true), key);
    // The new rows are inserted as one block starting at row 0, with the vector moved in between
    // the begin and end calls.
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    _rows = std::move(rows);
    endInsertRows();
}

}  // namespace qcl
