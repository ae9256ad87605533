// FilterView: the bus monitor's filter panel: the filter list (FilterModel, FilterDelegate) with the
// buttons to add filters of every kind from a menu, remove, move, revert and apply them, and below
// it the "Match" buttons and the detail editor of the selected filter (DetailFilterView).
//
// The bus monitor page fills the view with its store's filters (setFilters), passes it the selected
// telegram, creates filters from a telegram (createFilter), hands the applied list (filters) to its
// store after applied(), and searches its telegrams on searchFilterMatch. Apply refuses, with a box
// naming the filter and the reason, a list with a filter whose expression does not parse or that the
// page's check refuses; the list then stays as edited, that row current. New filters are named
// "New filter <n>" and coloured from filterColors after a counter that only grows. The built-in
// filters cannot be removed. GUI thread only.
#pragma once

#include "core/StringMetaType.h"
#include "filter/Filter.h"
#include "filter/FilterModel.h"
#include "vormek/access/busmonitor/RowStore.h"

#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <string>

class QGroupBox;
class QMenu;
class QSplitter;
class QTableView;
class QToolButton;

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class DetailFilterView;
class FilterDelegate;

// The colours new filters get in turn (31 names).
extern const QStringList filterColors;

class FilterView : public QWidget
{
    Q_OBJECT

public:
    explicit FilterView(QWidget* parent = nullptr);
    ~FilterView() override;

    // The add menu: "Interface", the KNX and object-server kinds, and "Custom" when withCustom.
    void createAddFilterMenu(bool withCustom);
    // Makes the kind's filter from the telegram and adds it; applies at once when applyNow and no
    // other edit is pending.
    void createFilter(std::int32_t type, const vormek::utility::PropertyCollection& telegram, bool applyNow);
    // Names and colours the filter, adds it as the last row and selects it.
    void addFilter(const FilterPtr& filter);
    // The applied list.
    const Filters& filters() const;
    void setFilters(const Filters& filters);
    // The active flag of the first row of the type; throws Poco::Exception "Filter not found".
    bool isFilterActive(std::int32_t type) const;
    // Sets the flag of the first row of the type; applies at once unless other edits are pending.
    void setFilterActive(std::int32_t type, bool active);
    void setTelegramProperties(vormek::utility::PropertyCollection& telegram);
    // What Apply checks each filter with besides its expression (the bus monitor's store).
    void setFilterCheck(FilterCheck check) { _filterCheck = std::move(check); }

    FilterModel* model() const { return _model; }
    QTableView* filtersView() const { return _filtersView; }
    DetailFilterView* detailFilterView() const { return _detailFilterView; }
    QGroupBox* groupBoxFilterDetail() const { return _groupBoxFilterDetail; }
    QMenu* addFilterMenu() const { return _addMenu; }
    QToolButton* button(const char* objectName) const;

signals:
    void applied();
    void modified(bool isModified);
    void searchFilterMatch(SearchFilterMatch where, std::string filter);

public slots:
    void onApply();
    void onRevert();
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_buttonUp_clicked();
    void on_buttonDown_clicked();
    void removeFilter();
    void onFirstMatch();
    void onPreviousMatch();
    void onNextMatch();
    void onLastMatch();

private:
    void buildForm();
    void setupRemoveMenu();
    QString uniqueFilterName() const;
    void addKindAction(QMenu* menu, const char* text, const char* toolTip, std::int32_t type);
    void showCurrentRow();
    void updateButtons();
    void emitSearch(SearchFilterMatch where);

    FilterModel* _model = nullptr;
    FilterCheck _filterCheck;
    FilterDelegate* _delegate = nullptr;
    std::uint32_t _filterCounter = 0;

    QGroupBox* _groupBoxFilters = nullptr;
    QToolButton* _buttonAddFilter = nullptr;
    QToolButton* _buttonRemoveFilter = nullptr;
    QToolButton* _buttonUp = nullptr;
    QToolButton* _buttonDown = nullptr;
    QToolButton* _buttonRevert = nullptr;
    QToolButton* _buttonApply = nullptr;
    QSplitter* _splitter = nullptr;
    QTableView* _filtersView = nullptr;
    QGroupBox* _groupBoxFilterDetail = nullptr;
    DetailFilterView* _detailFilterView = nullptr;
    QToolButton* _buttonFirstMatch = nullptr;
    QToolButton* _buttonPreviousMatch = nullptr;
    QToolButton* _buttonNextMatch = nullptr;
    QToolButton* _buttonLastMatch = nullptr;
    QMenu* _addMenu = nullptr;
};

}  // namespace qcl

Q_DECLARE_METATYPE(qcl::SearchFilterMatch)
