/*
 * A flat one-column check list. setRows replaces all rows at once; each row's check box shows its
 * bool, and checking or unchecking a row through setData enables or disables that type in the port
 * manager.
 */
#include "vormek/access/connection/AccessPortTypesModel.h"

#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

namespace qcl {

AccessPortTypesModel::AccessPortTypesModel(QObject* parent) : QAbstractTableModel(parent) {}

int AccessPortTypesModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(_rows.size());
}

int AccessPortTypesModel::columnCount(const QModelIndex& parent) const
{
    // A valid parent gets no columns, which keeps the table flat.
    return parent.isValid() ? 0 : 1;
}

QVariant AccessPortTypesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Row& row = _rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return getAccessPortTypeName(row.first);
    if (role == Qt::CheckStateRole)
        return row.second ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool AccessPortTypesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::CheckStateRole)
        return false;
    Row& row = _rows[static_cast<std::size_t>(index.row())];
    // Only Qt::Checked counts as checked; Qt::PartiallyChecked disables the type. The manager is
    // told before dataChanged is emitted, and checking a row again repeats the call.
    row.second = value.toInt() == Qt::Checked;
    if (row.second)
        MultiAccessPortManager::instance()->enablePortType(row.first);
    else
        MultiAccessPortManager::instance()->disablePortType(row.first);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags AccessPortTypesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void AccessPortTypesModel::setRows(std::vector<Row> rows)
{
    // Views drop their indexes during the reset.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

}  // namespace qcl
