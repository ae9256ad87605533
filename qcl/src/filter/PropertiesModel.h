// PropertiesModel: the keys and value texts of the telegram selected in the bus monitor, sorted by
// key, as a read-only two-column table (Key, Value) in the custom filter editor: the keys a filter
// expression can test. GUI thread only.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <utility>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class PropertiesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the rows by the collection's keys with their values in decimal.
    void setProperties(const vormek::utility::PropertyCollection& properties);

private:
    std::vector<std::pair<std::string, std::string>> _rows;  // value text, key
};

}  // namespace qcl
