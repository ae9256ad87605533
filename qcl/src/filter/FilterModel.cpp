/*
 * Holds the editable filter list shown in the filter table, one row per item with its own settings
 * copy and filter object, plus a separate applied list that the rest of the program evaluates.
 * Edits through setData, adding, removing and moving change only the rows and mark the model
 * modified; apply rebuilds the applied list from the rows, and revert refills the rows from it
 * through setFilters. The modified signal fires only when the flag actually changes.
 */
#include "filter/FilterModel.h"

#include "core/Luminance.h"
#include "filter/FilterExpression.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QColor>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.filter.FilterView");
    return instance;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

const char* actionText(std::int32_t action)
{
    switch (action) {
    case FilterActionDrop: return QT_TRANSLATE_NOOP("qcl::FilterModel", "Drop");
    case FilterActionHide: return QT_TRANSLATE_NOOP("qcl::FilterModel", "Hide");
    case FilterActionTag: return QT_TRANSLATE_NOOP("qcl::FilterModel", "Tag");
    default: return QT_TRANSLATE_NOOP("qcl::FilterModel", "Unknown");
    }
}

bool showsColor(const FilterSettings& settings)
{
    // Colour is drawn only for an active tag filter with colour text; an inactive one keeps the
    // gray text chosen in displayData.
    return settings.active && settings.action == FilterActionTag && !settings.color.empty();
}

FilterPtr parseOrNull(const std::string& expression)
{
    try {
        return parseFilterExpression(expression);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

bool isInternalFilterType(std::int32_t type)
{
    // Internal rows are neither editable nor removed by removeFilters.
    return type == FilterTypeHideLinkAcks || type == FilterTypeHideDataConfirms;
}

const char* filterTypeText(std::int32_t type)
{
    switch (type) {
    case FilterTypeCustom: return "custom";
    case FilterTypeMessageCode: return "knx mc";
    case FilterTypeSource: return "knx src";
    case FilterTypeDestination: return "knx dest";
    case FilterTypeHopCount: return "knx hop";
    case FilterTypeTpdu: return "knx tpdu";
    case FilterTypeApci: return "knx apci";
    case FilterTypeKivoService: return "kivo service";
    case FilterTypeKivoStartItem: return "kivo start";
    case FilterTypeKivoNumberOfItems: return "kivo no";
    case FilterTypeInterface: return "port";
    case FilterTypeHideLinkAcks:
    // Both internal kinds show the same type text.
    case FilterTypeHideDataConfirms: return "quillet";
    default: return "unknown";
    }
}

FilterModel::FilterModel(QObject* parent) : QAbstractTableModel(parent) {}

int FilterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_items.size());
}

int FilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FilterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    try {
        // at() throws for a row beyond the list, and the catch turns that or any other failure
        // into an empty value.
        return displayData(_items.at(static_cast<std::size_t>(index.row())), index.column(), role);
    } catch (...) {
        return QVariant();
    }
}

QVariant FilterModel::displayData(const FilterItem& item, int column, int role) const
{
    const FilterSettings& settings = item.settings;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case ColumnType: return QString::fromLatin1(filterTypeText(settings.type));
        case ColumnName: return fromUtf8(settings.name);
        case ColumnActive:
            if (role == Qt::EditRole)
                return settings.active;
            return settings.active ? tr("Active") : tr("Inactive");
        case ColumnAction:
            if (role == Qt::EditRole)
                return settings.action;
            return tr(actionText(settings.action));
        case ColumnColor:
            // Empty for non-tag rows, which flags also keeps uneditable.
            return settings.action == FilterActionTag ? QVariant(fromUtf8(settings.color)) : QVariant();
        case ColumnExpression: return fromUtf8(settings.expression);
        default: return QVariant();
        }
    }
    if (role == Qt::ForegroundRole) {
        if (!settings.active)
            return QColor(Qt::gray);
        // White text goes on a tag colour whose luminance is below LightTextLuminanceLimit; other
        // colours keep the default text colour.
        if (showsColor(settings) && luminance(QColor(fromUtf8(settings.color))) < LightTextLuminanceLimit)
            return QColor(Qt::white);
        return QVariant();
    }
    if (role == Qt::BackgroundRole && showsColor(settings))
        return QColor(fromUtf8(settings.color));
    return QVariant();
}

bool FilterModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // An unchanged value returns true without marking the model modified or emitting dataChanged,
    // so closing an editor untouched leaves the modified state as it was.
    if (data(index, Qt::EditRole) == value)
        return true;
    try {
        FilterItem& item = _items.at(static_cast<std::size_t>(index.row()));
        switch (index.column()) {
        case ColumnName: item.settings.name = value.toString().toStdString(); break;
        case ColumnActive: item.settings.active = value.toBool(); break;
        case ColumnAction: {
            const int action = value.toInt();
            // Any number other than drop or hide is stored as tag, so an unknown action becomes
            // tag.
            item.settings.action = action == FilterActionDrop || action == FilterActionHide ? action : FilterActionTag;
            break;
        }
        case ColumnColor: item.settings.color = value.toString().toStdString(); break;
        case ColumnExpression:
            item.settings.expression = value.toString().toStdString();
            // A failed parse leaves a null filter, which apply later skips; the text is still kept
            // so the row shows it.
            item.filter = parseOrNull(item.settings.expression);
            break;
        default: return false;
        }
        setModified(true);
        // The whole row is reported changed, since a new action or activity also changes the
        // colour cell and the row's colours.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
        return true;
    } catch (const Poco::Exception& exception) {
        logger().warning(fmt::format("Unexpected Exception in setData(): {}", exception.displayText()), __FILE__,
                         __LINE__);
    } catch (...) {
        logger().warning("Unexpected Exception in setData()", __FILE__, __LINE__);
    }
    return false;
}

QVariant FilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Marked with QT_TR_NOOP for extraction and translated on each call.
    static const char* const headers[ColumnCount] = {
        QT_TR_NOOP("Type"), QT_TR_NOOP("Name"), QT_TR_NOOP("Active"),
        QT_TR_NOOP("Action"), QT_TR_NOOP("Color"), QT_TR_NOOP("Expression"),
    };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return tr(headers[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FilterModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= _items.size())
        return result;
    const FilterSettings& settings = _items[static_cast<std::size_t>(index.row())].settings;
    if (isInternalFilterType(settings.type))
        return result;
    switch (index.column()) {
    case ColumnName:
    case ColumnActive:
    case ColumnAction: return result | Qt::ItemIsEditable;
    // Colour is editable only for tag filters; type and expression cells are never editable here.
    case ColumnColor: return settings.action == FilterActionTag ? result | Qt::ItemIsEditable : result;
    default: return result;
    }
}

void FilterModel::addFilter(const FilterPtr& filter)
{
    setModified(true);
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    // The row keeps a copy of the filter's settings; later edits change that copy, not the
    // filter's own settings.
    _items.push_back({filter->settings(), filter});
    endInsertRows();
}

void FilterModel::removeFilterAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    setModified(true);
    beginRemoveRows(QModelIndex(), row, row);
    _items.erase(_items.begin() + row);
    endRemoveRows();
}

void FilterModel::moveFilterUp(int row)
{
    if (row <= 0 || row >= rowCount())
        return;
    setModified(true);
    // Qt's destination is the row before which the moved row lands, so row - 1 moves it one up;
    // e.g. row 3 becomes row 2.
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), row - 1);
    std::swap(_items[static_cast<std::size_t>(row)], _items[static_cast<std::size_t>(row - 1)]);
    endMoveRows();
}

void FilterModel::removeFilters()
{
    // Counts down so removing a row does not shift the rows still to be visited.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!isInternalFilterType(_items[static_cast<std::size_t>(row)].settings.type))
            removeFilterAt(row);
    }
}

void FilterModel::setFilters(const Filters& filters)
{
    if (!_items.empty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        _items.clear();
        endRemoveRows();
    }
    if (!filters.empty()) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(filters.size()) - 1);
        // When revert passes the applied list itself, the self-assignment is skipped and the rows
        // are rebuilt from it unchanged.
        if (&filters != &_applied)
            _applied = filters;
        for (const FilterPtr& filter : _applied)
            _items.push_back({filter->settings(), filter});
        endInsertRows();
    }
    setModified(false);
}

int FilterModel::rowOfType(std::int32_t type) const
{
    for (std::size_t row = 0; row < _items.size(); ++row) {
        if (_items[row].settings.type == type)
            return static_cast<int>(row);
    }
    // No row has the type; otherwise the first matching row is returned.
    throw Poco::Exception("Filter not found");
}

FilterItem& FilterModel::filterItem(int row)
{
    return _items.at(static_cast<std::size_t>(row));
}

const FilterItem& FilterModel::filterItem(int row) const
{
    return _items.at(static_cast<std::size_t>(row));
}

void FilterModel::setModified(bool modified)
{
    if (_modified == modified)
        return;
    _modified = modified;
    emit this->modified(modified);
}

void FilterModel::checkRow(int row, const FilterCheck& check) const
{
    const FilterSettings& settings = filterItem(row).settings;
    try {
        // A fresh filter from the row's current expression, so the check sees unapplied edits and
        // the row's own filter stays untouched; parser failures come back as e.g. 'Filter "x"
        // cannot be applied: Expression operator was not recognized =~', other exceptions pass
        // through unchanged.
        const FilterPtr filter = parseFilterExpression(settings.expression);
        filter->setSettings(settings);
        if (check)
            check(*filter);
    } catch (const Poco::Exception& exception) {
        throw Poco::Exception(fmt::format("Filter \"{}\" cannot be applied: {}", settings.name, exception.message()), 0);
    }
}

void FilterModel::apply()
{
    // The filters of the applied list are evaluated by the bus monitor on other threads; each row
    // gets a fresh filter object carrying its settings, and the old objects are left as they are.
    Filters applied;
    for (FilterItem& item : _items) {
        // Rows whose expression failed to parse when edited are left out of the applied list
        // without a log line.
        if (!item.filter)
            continue;
        FilterPtr filter = parseOrNull(item.settings.expression);
        if (!filter) {
            logger().warning(fmt::format("Filter \"{}\" left out: its expression does not parse", item.settings.name),
                             __FILE__, __LINE__);
            continue;
        }
        filter->setSettings(item.settings);
        item.filter = filter;
        applied.add(filter);
    }
    // The applied list now holds only the rebuilt filters, so a later revert shows only the rows
    // that made it in.
    _applied = applied;
    setModified(false);
}

void FilterModel::revert()
{
    // Rebuilds every row from the applied list, including the settings each applied filter
    // carries, and clears the modified flag.
    setFilters(_applied);
}

}  // namespace qcl
