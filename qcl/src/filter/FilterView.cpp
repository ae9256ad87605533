/*
 * Builds the filter panel: a button row, the filter table over a FilterModel, and a detail pane
 * for the current row with match-search buttons. New rows get a unique "New filter N" name and the
 * next colour from filterColors, both driven by _filterCounter. Edits stay in the model until
 * onApply: it runs checkRow with _filterCheck on every row, applies only if all pass, and then
 * emits applied. The model's modified signal is passed on as this view's modified signal, which
 * enables Apply and Revert. createFilter and setFilterActive apply at once only when no edits were
 * pending before them.
 */
#include "filter/FilterView.h"

#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"
#include "filter/DetailFilterView.h"
#include "filter/FilterDelegate.h"
#include "filter/FilterKinds.h"
#include "filter/FilterModel.h"
#include "filter/FormButtons.h"
#include "utility/PropertyCollection.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qcl {

// Thirty-one SVG colour names, used in turn by addFilter as _filterCounter % 31 walks through
// them.
const QStringList filterColors = {
    "lightblue",      "lightgreen",     "lightsalmon", "lightseagreen", "lightcoral",     "lightskyblue",
    "khaki",          "mediumpurple",   "mediumseagreen", "mediumturquoise", "midnightblue", "lightsteelblue",
    "olive",          "orange",         "royalblue",   "orangered",     "blue",           "green",
    "gold",           "chocolate",      "lemonchiffon", "cadetblue",    "darkslateblue",  "darkolivegreen",
    "darkgoldenrod",  "deepskyblue",    "darkcyan",    "darkblue",      "cornflowerblue", "blueviolet",
    "bisque",
};

namespace {

// The kind's default filter from a telegram; the custom placeholder for kinds without a builder.
FilterPtr makeDefaultFilter(std::int32_t type, const vormek::utility::PropertyCollection& telegram)
{
    // The type is set on the result by each caller, so a kind that falls to the custom placeholder
    // still carries the kind it was asked for.
    switch (type) {
    case FilterTypeMessageCode: return makeMessageCodeFilter(telegram);
    case FilterTypeSource: return makeSourceFilter(telegram);
    case FilterTypeDestination: return makeDestinationFilter(telegram);
    case FilterTypeHopCount: return makeHopCountFilter(telegram);
    case FilterTypeTpdu: return makeTpduFilter(telegram);
    case FilterTypeApci: return makeApciFilter(telegram);
    case FilterTypeKivoService: return makeKivoServiceFilter(telegram);
    case FilterTypeKivoStartItem: return makeKivoStartItemFilter(telegram);
    case FilterTypeKivoNumberOfItems: return makeKivoNumberOfItemsFilter(telegram);
    case FilterTypeInterface: return makeInterfaceFilter(telegram);
    default: return makeCustomFilter("key", 1);
    }
}

QToolButton* makeCommandButton(QWidget* parent, const char* objectName, const QString& text, const QString& toolTip,
                               const char* icon)
{
    QToolButton* button = makeFormToolButton(parent, objectName, text, icon);
    button->setToolTip(toolTip);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

// Expanding horizontally, so the button groups it separates are pushed to the ends of the row.
QSpacerItem* makeSpacer()
{
    return new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}  // namespace

FilterView::FilterView(QWidget* parent) : QWidget(parent)
{
    // Registered so that searchFilterMatch, which carries both types, can also be delivered over
    // queued connections.
    qRegisterMetaType<SearchFilterMatch>("SearchFilterMatch");
    qRegisterMetaType<std::string>("std::string");
    // The form must exist before the model: the table view and the detail view are given the model
    // just below.
    buildForm();
    _model = new FilterModel(this);
    _filtersView->setModel(_model);
    _delegate = new FilterDelegate(this);
    _filtersView->setItemDelegate(_delegate);
    _detailFilterView->setFilterModel(_model);

    // The header exists only once the form is built; the Expression column is hidden because the
    // detail view edits it.
    QHeaderView* header = _filtersView->horizontalHeader();
    header->resizeSection(FilterModel::ColumnType, 60);
    header->resizeSection(FilterModel::ColumnName, 140);
    header->resizeSection(FilterModel::ColumnActive, 60);
    header->resizeSection(FilterModel::ColumnAction, 50);
    header->resizeSection(FilterModel::ColumnColor, 100);
    _filtersView->setColumnHidden(FilterModel::ColumnExpression, true);
    _splitter->setSizes({150, 300});

    // Forwarding the model's flag through this view's own signal lets both outside listeners and
    // the two buttons follow it: Apply and Revert are enabled exactly while edits are pending.
    connect(_model, &FilterModel::modified, this, &FilterView::modified);
    connect(this, &FilterView::modified, _buttonApply, &QToolButton::setEnabled);
    connect(this, &FilterView::modified, _buttonRevert, &QToolButton::setEnabled);
    connect(_buttonApply, &QToolButton::clicked, this, &FilterView::onApply);
    connect(_buttonRevert, &QToolButton::clicked, this, &FilterView::onRevert);
    // selectionModel() is the one setModel created, so this connection has to come after setModel.
    connect(_filtersView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FilterView::onCurrentChanged);
    // Needs _model, because the Remove All action connects to it.
    setupRemoveMenu();
    _groupBoxFilterDetail->hide();
    // Starts with no current row and a hidden detail pane; showCurrentRow keeps that pairing
    // afterwards.
    _detailFilterView->setFilterRow(-1);
    connect(_buttonFirstMatch, &QToolButton::clicked, this, &FilterView::onFirstMatch);
    connect(_buttonPreviousMatch, &QToolButton::clicked, this, &FilterView::onPreviousMatch);
    connect(_buttonNextMatch, &QToolButton::clicked, this, &FilterView::onNextMatch);
    connect(_buttonLastMatch, &QToolButton::clicked, this, &FilterView::onLastMatch);
}

FilterView::~FilterView() = default;

void FilterView::buildForm()
{
    setObjectName(QStringLiteral("FilterView"));
    resize(450, 407);
    setMaximumWidth(450);
    setWindowIcon(QIcon(QStringLiteral(":/images/filter.png")));
    setWindowTitle(tr("Filter"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QHBoxLayout;
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->addLayout(outer);
    _groupBoxFilters = new QGroupBox(tr("Filters"), this);
    _groupBoxFilters->setObjectName(QStringLiteral("groupBoxFilters"));
    outer->addWidget(_groupBoxFilters);
    auto* filtersLayout = new QVBoxLayout(_groupBoxFilters);
    filtersLayout->setObjectName(QStringLiteral("verticalLayout_2"));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    QWidget* box = _groupBoxFilters;
    _buttonAddFilter = makeCommandButton(box, "buttonAddFilter", tr("Add"), tr("Add new filter"), ":/images/add.png");
    // MenuButtonPopup gives a button plus a menu arrow; clicking the Add button also opens the
    // menu (connected below), so Add always goes through the kind menu that createAddFilterMenu
    // installs.
    _buttonAddFilter->setPopupMode(QToolButton::MenuButtonPopup);
    _buttonRemoveFilter = makeCommandButton(box, "buttonRemoveFilter", tr("Remove"), tr("Remove selected filter"),
                                            ":/images/delete.png");
    _buttonRemoveFilter->setPopupMode(QToolButton::MenuButtonPopup);
    _buttonUp = makeCommandButton(box, "buttonUp", tr("Up"), tr("Move selected filter up"), ":/images/bullet_up.png");
    _buttonDown = makeCommandButton(box, "buttonDown", tr("Down"), tr("Move selected filter down"),
                                    ":/images/bullet_down.png");
    _buttonRevert = makeCommandButton(box, "buttonRevert", tr("Revert"), tr("Revert changes"), ":/images/undo.png");
    // Both start disabled and are switched only by the modified signal.
    _buttonRevert->setEnabled(false);
    _buttonApply = makeCommandButton(box, "buttonApply", tr("Apply"),
                                     tr("Apply filter changes and update the telegram view."),
                                     ":/images/filter_reapply.png");
    _buttonApply->setEnabled(false);
    buttons->addWidget(_buttonAddFilter);
    buttons->addWidget(_buttonRemoveFilter);
    buttons->addItem(makeSpacer());
    buttons->addWidget(_buttonUp);
    buttons->addWidget(_buttonDown);
    buttons->addItem(makeSpacer());
    buttons->addWidget(_buttonRevert);
    buttons->addWidget(_buttonApply);
    filtersLayout->addLayout(buttons);

    _splitter = new QSplitter(Qt::Vertical, box);
    _splitter->setObjectName(QStringLiteral("splitter"));
    filtersLayout->addWidget(_splitter);
    _filtersView = new QTableView(_splitter);
    _filtersView->setObjectName(QStringLiteral("filtersView"));
    _filtersView->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // With SelectRows and ExtendedSelection, several rows can be selected, yet Remove, Up, Down
    // and the match search all act on the current index alone.
    _filtersView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    _filtersView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _filtersView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _filtersView->horizontalHeader()->setHighlightSections(false);
    _filtersView->verticalHeader()->setDefaultSectionSize(26);

    _groupBoxFilterDetail = new QGroupBox(tr("<Filter name>"), _splitter);
    _groupBoxFilterDetail->setObjectName(QStringLiteral("groupBoxFilterDetail"));
    _groupBoxFilterDetail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* detailLayout = new QVBoxLayout(_groupBoxFilterDetail);
    detailLayout->setObjectName(QStringLiteral("layoutFilterDetail"));
    auto* matchBox = new QGroupBox(tr("Match"), _groupBoxFilterDetail);
    matchBox->setObjectName(QStringLiteral("groupBox"));
    auto* matchLayout = new QHBoxLayout(matchBox);
    matchLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    _buttonFirstMatch = makeFormToolButton(matchBox, "buttonFirstMatch", tr("First"), ":/images/resultset_first.png");
    _buttonPreviousMatch =
        makeFormToolButton(matchBox, "buttonPreviousMatch", tr("Previous"), ":/images/resultset_previous.png");
    _buttonNextMatch = makeFormToolButton(matchBox, "buttonNextMatch", tr("Next"), ":/images/resultset_next.png");
    _buttonLastMatch = makeFormToolButton(matchBox, "buttonLastMatch", tr("Last"), ":/images/resultset_last.png");
    for (QToolButton* button : {_buttonFirstMatch, _buttonPreviousMatch, _buttonNextMatch, _buttonLastMatch})
        matchLayout->addWidget(button);
    matchLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    detailLayout->addWidget(matchBox);
    _detailFilterView = new DetailFilterView(_groupBoxFilterDetail);
    _detailFilterView->setObjectName(QStringLiteral("detailFilterView"));
    _detailFilterView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    detailLayout->addWidget(_detailFilterView);

    // The Up and Down slots are connected by hand here, not by name-based auto-connection.
    connect(_buttonAddFilter, &QToolButton::clicked, _buttonAddFilter, &QToolButton::showMenu);
    connect(_buttonUp, &QToolButton::clicked, this, &FilterView::on_buttonUp_clicked);
    connect(_buttonDown, &QToolButton::clicked, this, &FilterView::on_buttonDown_clicked);
    // The panel stays narrow, yet never narrower than its row of buttons: squeezed, they would cut
    // their texts ("R…e").
    setMaximumWidth(qMax(maximumWidth(), minimumSizeHint().width()));
}

void FilterView::setupRemoveMenu()
{
    auto* removeSelected = new QAction(tr("Remove Selected"), this);
    removeSelected->setToolTip(tr("Remove selected filter"));
    connect(removeSelected, &QAction::triggered, this, &FilterView::removeFilter);
    auto* removeAll = new QAction(tr("Remove All"), this);
    removeAll->setToolTip(tr("Remove all filters"));
    connect(removeAll, &QAction::triggered, _model, &FilterModel::removeFilters);
    _buttonRemoveFilter->addAction(removeSelected);
    _buttonRemoveFilter->addAction(removeAll);
    // A plain click removes the current row, as the Remove Selected menu entry does; Remove All
    // keeps the internal filters (see removeFilters).
    connect(_buttonRemoveFilter, &QToolButton::clicked, this, &FilterView::removeFilter);
}

// Looks the button up by object name among this widget's children; findChild yields null when no
// tool button has that name.
QToolButton* FilterView::button(const char* objectName) const
{
    return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

void FilterView::addKindAction(QMenu* menu, const char* text, const char* toolTip, std::int32_t type)
{
    // text and toolTip are translated here at run time, so callers mark their literals with
    // QT_TR_NOOP rather than tr.
    QAction* action = menu->addAction(tr(text));
    action->setToolTip(tr(toolTip));
    // Builds the kind's default filter from an empty telegram and adds it as an unapplied edit;
    // unlike createFilter, it never applies.
    connect(action, &QAction::triggered, this, [this, type] {
        FilterPtr filter = makeDefaultFilter(type, vormek::utility::PropertyCollection());
        filter->settings().type = type;
        addFilter(filter);
    });
}

void FilterView::createAddFilterMenu(bool withCustom)
{
    // Headings are disabled actions, so they show as labels in the menu but cannot be chosen.
    auto heading = [](QMenu* menu, const QString& text) { menu->addAction(text)->setEnabled(false); };
    _addMenu = new QMenu(this);
    heading(_addMenu, tr("-- General --"));
    addKindAction(_addMenu, QT_TR_NOOP("Interface"), QT_TR_NOOP("Add new interface filter"), FilterTypeInterface);
    heading(_addMenu, tr("-- KNX --"));
    addKindAction(_addMenu, QT_TR_NOOP("Message Code"), QT_TR_NOOP("Add new knx message code filter"),
                  FilterTypeMessageCode);
    QMenu* linkLayer = _addMenu->addMenu(tr("Link Layer"));
    addKindAction(linkLayer, QT_TR_NOOP("Source Address"), QT_TR_NOOP("Add new knx source address filter"),
                  FilterTypeSource);
    addKindAction(linkLayer, QT_TR_NOOP("Destination Address"), QT_TR_NOOP("Add new knx destination address filter"),
                  FilterTypeDestination);
    QMenu* networkLayer = _addMenu->addMenu(tr("Network Layer"));
    addKindAction(networkLayer, QT_TR_NOOP("Hop Count"), QT_TR_NOOP("Add new knx hop count filter"),
                  FilterTypeHopCount);
    QMenu* transportLayer = _addMenu->addMenu(tr("Transport Layer"));
    addKindAction(transportLayer, QT_TR_NOOP("TPDU"), QT_TR_NOOP("Add new knx tpdu filter"), FilterTypeTpdu);
    QMenu* applicationLayer = _addMenu->addMenu(tr("Application Layer"));
    addKindAction(applicationLayer, QT_TR_NOOP("APCI"), QT_TR_NOOP("Add new knx APCI filter"), FilterTypeApci);
    heading(_addMenu, tr("-- KIVO --"));
    addKindAction(_addMenu, QT_TR_NOOP("Service"), QT_TR_NOOP("Add new kivo service filter"), FilterTypeKivoService);
    addKindAction(_addMenu, QT_TR_NOOP("Start Items"), QT_TR_NOOP("Add new kivo start item filter"),
                  FilterTypeKivoStartItem);
    addKindAction(_addMenu, QT_TR_NOOP("Number of Items"), QT_TR_NOOP("Add new kivo number of items filter"),
                  FilterTypeKivoNumberOfItems);
    if (withCustom) {
        _addMenu->addSeparator();
        QAction* custom = _addMenu->addAction(tr("Custom"));
        custom->setToolTip(tr("Add new custom filter"));
        // Goes through createFilter with applyNow false, so the custom row also stays an unapplied
        // edit.
        connect(custom, &QAction::triggered, this,
                [this] { createFilter(FilterTypeCustom, vormek::utility::PropertyCollection(), false); });
    }
    _buttonAddFilter->setMenu(_addMenu);
}

// Tries "New filter N" for N = _filterCounter + 1, + 2, … against the Name column of every row and
// returns the first free one. Example: counter 2 with a row named "New filter 3" skips to "New
// filter 4". It does not advance the counter; addFilter does.
QString FilterView::uniqueFilterName() const
{
    std::uint32_t number = _filterCounter;
    for (;;) {
        const QString candidate = QStringLiteral("New filter %1").arg(++number);
        bool taken = false;
        for (int row = 0; row < _model->rowCount() && !taken; ++row)
            taken = _model->index(row, FilterModel::ColumnName).data().toString() == candidate;
        if (!taken)
            return candidate;
    }
}

void FilterView::addFilter(const FilterPtr& filter)
{
    filter->settings().name = uniqueFilterName().toStdString();
    // Name and colour are read from the counter before it is incremented. Example: counter 33
    // gives index 2, "lightsalmon", and the counter becomes 34.
    filter->settings().color = filterColors.at(static_cast<int>(_filterCounter % 31u)).toStdString();
    ++_filterCounter;
    _model->addFilter(filter);
    // Making the new last row current triggers onCurrentChanged, which shows it in the detail
    // pane.
    _filtersView->setCurrentIndex(_model->index(_model->rowCount() - 1, 0));
}

void FilterView::createFilter(std::int32_t type, const vormek::utility::PropertyCollection& telegram, bool applyNow)
{
    // Read before the row is added: applying here is allowed only when no edits of the user's were
    // pending, so an automatic apply never pushes them out. If any row fails its check, onApply
    // warns and the new row stays pending.
    const bool wasModified = _model->isModified();
    FilterPtr filter = makeDefaultFilter(type, telegram);
    filter->settings().type = type;
    addFilter(filter);
    if (applyNow && !wasModified)
        onApply();
}

// The applied list, not the edited rows; it differs from the table while isModified() is true.
const Filters& FilterView::filters() const
{
    return _model->appliedFilters();
}

void FilterView::setFilters(const Filters& filters)
{
    // The detail view is cleared before the rows are replaced, so it holds no row index while the
    // table is rebuilt.
    _detailFilterView->setFilterRow(-1);
    _model->setFilters(filters);
}

bool FilterView::isFilterActive(std::int32_t type) const
{
    // Reads the edited row's flag, which may not be applied yet; rowOfType throws when no row has
    // the type.
    return _model->filterItem(_model->rowOfType(type)).settings.active;
}

void FilterView::setFilterActive(std::int32_t type, bool active)
{
    const int row = _model->rowOfType(type);
    const bool wasModified = _model->isModified();
    // Edited in place through the reference, so the model is told by hand: the modified flag and a
    // dataChanged over the whole row.
    FilterItem& item = _model->filterItem(row);
    if (item.settings.active != active) {
        item.settings.active = active;
        _model->setModified(true);
        emit _model->dataChanged(_model->index(row, 0), _model->index(row, FilterModel::ColumnCount - 1));
    }
    // Applies even when the flag already had the asked value, as long as nothing was pending
    // before; with pending edits, the change waits for the user's Apply.
    if (!wasModified)
        onApply();
}

void FilterView::setTelegramProperties(vormek::utility::PropertyCollection& telegram)
{
    _detailFilterView->setTelegramProperties(telegram);
}

void FilterView::onApply()
{
    // Every row is checked before anything is applied, so one bad row leaves the applied list and
    // the store's filters untouched.
    for (int row = 0; row < _model->rowCount(); ++row) {
        try {
            _model->checkRow(row, _filterCheck);
        } catch (...) {
            // Selecting the failing row's Name cell also shows it in the detail pane, next to the
            // warning built from the caught exception.
            _filtersView->setCurrentIndex(_model->index(row, FilterModel::ColumnName));
            warnCurrentException(this);
            return;
        }
    }
    // apply() builds new filter objects and clears the modified flag, which disables Apply and
    // Revert through the forwarded signal.
    _model->apply();
    emit applied();
}

void FilterView::onRevert()
{
    // Cleared before revert(), because the rebuilt rows may no longer include the row the detail
    // view held.
    _detailFilterView->setFilterRow(-1);
    _model->revert();
}

void FilterView::onCurrentChanged(const QModelIndex&, const QModelIndex&)
{
    showCurrentRow();
    updateButtons();
}

// Keeps the detail pane tied to the current index: hidden, with row -1, when there is none;
// otherwise showing that row with its name in the title.
void FilterView::showCurrentRow()
{
    const QModelIndex current = _filtersView->currentIndex();
    if (!current.isValid()) {
        _detailFilterView->setFilterRow(-1);
        _groupBoxFilterDetail->hide();
        return;
    }
    _detailFilterView->setFilterRow(current.row());
    _groupBoxFilterDetail->show();
    _groupBoxFilterDetail->setTitle(tr("Filter Details: ") +
                                    _model->index(current.row(), FilterModel::ColumnName).data().toString());
}

// Remove needs a current row; Up is disabled on row 0 and Down on the last row, so with one row
// both are off.
void FilterView::updateButtons()
{
    const QModelIndex current = _filtersView->currentIndex();
    const bool valid = current.isValid();
    _buttonRemoveFilter->setEnabled(valid);
    _buttonUp->setEnabled(valid && current.row() != 0);
    _buttonDown->setEnabled(valid && current.row() != _model->rowCount() - 1);
}

void FilterView::on_buttonUp_clicked()
{
    const QModelIndex current = _filtersView->currentIndex();
    if (current.isValid())
        _model->moveFilterUp(current.row());
    showCurrentRow();
    updateButtons();
}

void FilterView::on_buttonDown_clicked()
{
    const QModelIndex current = _filtersView->currentIndex();
    // Moving down is moving the next row up: swapping row + 1 with row. On the last row, row + 1
    // is outside the list and moveFilterUp changes nothing.
    if (current.isValid())
        _model->moveFilterUp(current.row() + 1);
    // Refreshed after the move because the pane and the buttons follow the current index, which
    // may now point at a different filter.
    showCurrentRow();
    updateButtons();
}

void FilterView::removeFilter()
{
    const QModelIndex current = _filtersView->currentIndex();
    if (current.isValid()) {
        // The two built-in filters may only be switched, never removed, so the current row is
        // refused with a warning when it holds one.
        if (isInternalFilterType(_model->filterItem(current.row()).settings.type)) {
            UserDialogs::instance().warning(this, QStringLiteral("Exception"),
                                            QStringLiteral("It's not allowed to remove an internal filter"),
                                            QMessageBox::Ok);
            return;
        }
        _model->removeFilterAt(current.row());
    }
    // After a removal, the current index may point at another row or at none, so the pane and the
    // buttons are refreshed.
    showCurrentRow();
    updateButtons();
}

void FilterView::emitSearch(SearchFilterMatch where)
{
    const QModelIndex current = _filtersView->currentIndex();
    // Sends the current row's edited expression, applied or not; with no current row nothing is
    // emitted.
    if (current.isValid())
        emit searchFilterMatch(where, _model->filterItem(current.row()).settings.expression);
}

void FilterView::onFirstMatch()
{
    // The four match buttons differ only in the direction they hand to emitSearch.
    emitSearch(SearchFirstMatch);
}

void FilterView::onPreviousMatch()
{
    emitSearch(SearchPreviousMatch);
}

void FilterView::onNextMatch()
{
    emitSearch(SearchNextMatch);
}

void FilterView::onLastMatch()
{
    emitSearch(SearchLastMatch);
}

}  // namespace qcl
