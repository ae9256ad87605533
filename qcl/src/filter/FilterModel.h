// FilterModel: the filter list as a table, one row per telegram filter in evaluation order, with the
// columns Type, Name, Active, Action, Color and Expression.
//
// The model keeps the rows the user edits apart from the applied list, the filters last handed to
// the bus monitor. Edits change only the rows and set the modified flag; apply() makes new filter
// objects from the rows and replaces the applied list with them, revert() rebuilds the rows from the
// applied list. A filter already handed out is never changed: the bus monitor's store evaluates it
// on its own threads. The view applies only when checkRow passes every row. The filter view hosts the model; the detail filter view writes the expression
// of the selected row through setData. GUI thread only.
#pragma once

#include "filter/Filter.h"
#include "filter/Filters.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace qcl {

// A test a filter must pass before it is applied: throws Poco::Exception with the reason when the
// filter could not be used (the bus monitor's: its store cannot run the filter in SQL).
using FilterCheck = std::function<void(const AbstractFilter& filter)>;

// The bus monitor's two built-in filters (0xFF00, 0xFF01): switchable, never edited or removed.
bool isInternalFilterType(std::int32_t type);

// The Type column's text of a filter kind: "custom", "knx mc", ..., "quillet", "unknown".
const char* filterTypeText(std::int32_t type);

// One row: what it shows and edits, and its parsed filter (null while the expression does not parse).
struct FilterItem {
    FilterSettings settings;
    FilterPtr filter;
};

class FilterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColumnType = 0, ColumnName, ColumnActive, ColumnAction, ColumnColor, ColumnExpression };
    static constexpr int ColumnCount = 6;

    explicit FilterModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role only; an equal value is accepted without a change or a signal.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends a row for the filter, with a copy of its settings.
    void addFilter(const FilterPtr& filter);
    // Removes one row, whatever its type (callers refuse the internal ones).
    void removeFilterAt(int row);
    // Swaps the row with the one above; row 0 and rows outside the list change nothing.
    void moveFilterUp(int row);
    // Replaces all rows by the filters of the list, which becomes the applied list (an empty list
    // empties the table and keeps the applied list).
    void setFilters(const Filters& filters);
    // The first row of the type; throws Poco::Exception "Filter not found".
    int rowOfType(std::int32_t type) const;
    // Throws std::out_of_range for a row outside the list.
    FilterItem& filterItem(int row);
    const FilterItem& filterItem(int row) const;

    // Whether the row can be applied: throws Poco::Exception "Filter "<name>" cannot be applied:
    // <reason>" when its expression does not parse (the parser's text) or check (when given) refuses
    // its filter with the row's settings (the check's text).
    void checkRow(int row, const FilterCheck& check) const;

    const Filters& appliedFilters() const { return _applied; }
    bool isModified() const { return _modified; }
    void setModified(bool modified);

signals:
    void modified(bool isModified);

public slots:
    void apply();
    // Rebuilds the rows from the applied list: every change since the last apply or set is undone.
    void revert() override;
    // Removes every row that is not an internal filter.
    void removeFilters();

private:
    QVariant displayData(const FilterItem& item, int column, int role) const;

    bool _modified = false;
    Filters _applied;
    std::vector<FilterItem> _items;
};

}  // namespace qcl
