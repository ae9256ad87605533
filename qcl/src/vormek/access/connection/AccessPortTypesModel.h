// AccessPortTypesModel: the check list of the port types a scan looks for, shown in the port
// configuration dock. One row per SDK port type of the port manager (key and whether scans include
// it); the display name comes from the port type catalogue. Checking or unchecking a row enables or
// disables the type in the manager for every later scan. GUI thread only.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <utility>
#include <vector>

namespace qcl {

class AccessPortTypesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Row = std::pair<std::string, bool>;

    explicit AccessPortTypesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row inside one model reset.
    void setRows(std::vector<Row> rows);

private:
    std::vector<Row> _rows;
};

}  // namespace qcl
