/*
 * Records telegrams from the selected access ports into a BusMonitorModel shown in a TelegramView,
 * with a filter view, a detail panel and a settings menu beside the table. The constructor sets up
 * the header, menu and connections. initDocument or openFile connect the port's packet callback to
 * the model's addTelegram, and the destructor or an accepted close clears it again. Applying
 * filters goes through onFilterApply into the model. Selection and current-row changes read rows
 * back through the model for the status line, the detail panel and the filter view. Exceptions in
 * slots are shown to the user by warnCurrentException instead of leaving the slot.
 */
#include "vormek/access/busmonitor/BusMonitorPage.h"

#include "ui_BusMonitorPage.h"

#include "core/BusyIndication.h"
#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"
#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusmonitorHeader.h"
#include "vormek/access/busmonitor/TelegramTableExport.h"
#include "vormek/access/busmonitor/TelegramTablePrinting.h"
#include "vormek/access/busmonitor/TelegramView.h"
#include "vormek/access/connection/AccessPortSelectHolder.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Timespan.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <iterator>
#include <set>

namespace qcl {

namespace {

// Widths of the table's columns; -1 keeps the default (Interface, LL-Ack). The Num column is at
// least as wide as numberColumnWidth says.
constexpr int ColumnWidths[] = {30, 50, 30, 400, -1, 30, 150, 120, 40, 40, 80, 80,
                                50, 40, 45, 50, 40, 100, 200, 100, 500, 300, -1};

// The width in which the view's cells show a number of seven digits whole, in bold as a filter may
// set it: a recording counts its telegrams into the millions.
int numberColumnWidth(const QTableView& view)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("9999999");
    option.font = BusMonitorModel::cellFont();
    option.font.setBold(true);
    option.fontMetrics = QFontMetrics(option.font);
    // The style adds its item margins around the text, so this width is larger than the text's own
    // width.
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

}  // namespace

QString timeSpanText(std::int64_t microseconds)
{
    // Uses total hours and padded minutes, seconds and milliseconds: 3 723 004 000 µs gives "1h
    // 02min 03s 004ms", and a span over a day shows 24 hours or more.
    return QString::fromStdString(Poco::DateTimeFormatter::format(Poco::Timespan(microseconds), "%hh %Mmin %Ss %ims"));
}

BusMonitorPage::BusMonitorPage(bool extendedOptions, QWidget* parent)
    : AbstractDocument(parent),
      _ui(new Ui::BusMonitorPage),
      _settingsMenu(nullptr),
      _busyBar(nullptr),
      _extendedOptions(extendedOptions)
{
    _ui->setupUi(this);
    _ui->accessPortButton->setSelectionMode(false, false);
    setWindowIcon(QIcon(QStringLiteral(":/images/text_area.png")));
    // The bar and the button work on one holder, so both show the same port selection.
    _ui->accessPortBar->setHolder(_ui->accessPortButton->holder());

    TelegramView* view = _ui->logView;
    view->setAutoScroll(true);
    // The custom header replaces the view's own with the same orientation before any width is set,
    // since widths set on the replaced header would be lost with it.
    auto* header = new BusmonitorHeader(view->horizontalHeader()->orientation(), view);
    view->setHorizontalHeader(header);
    // A width of -1 is skipped and keeps the header's default.
    for (int column = 0; column < static_cast<int>(std::size(ColumnWidths)); ++column) {
        if (ColumnWidths[column] > 0)
            header->resizeSection(column, ColumnWidths[column]);
    }
    // Num takes the larger of its listed 50 and the measured width of seven bold digits.
    header->resizeSection(NumberColumn, std::max(ColumnWidths[NumberColumn], numberColumnWidth(*view)));
    header->hideAllKivoSections();
    header->setDragDropMode(QAbstractItemView::DragDrop);
    _ui->interpretationView->hide();
    _ui->labelLostTelegrams->hide();
    _busyBar = BusyIndication::makeBar(this);

    // The menu reads the model's store-properties setting, so it is built after setupUi has made
    // the view and its model.
    buildSettingsMenu();
    connectWidgets();

    _ui->buttonClear->setToolTip(tr("Clear the telegram view"));
    _ui->filterView->hide();
    _ui->filterView->createAddFilterMenu(_extendedOptions);
    // A filter is applied to new telegrams in memory and to the stored ones in SQL: one that the
    // store cannot run is refused at Apply.
    _ui->filterView->setFilterCheck([this](const AbstractFilter& filter) { model()->checkFilter(filter); });
    _ui->groupBoxDetailView->hide();
    // The filter view starts from the model's list, which already holds the built-in filters.
    _ui->filterView->setFilters(model()->filters());
    setSaveButtonsVisible(false);
}

BusMonitorPage::~BusMonitorPage()
{
    // No delivery may reach the model while the widgets go.
    disconnectPacketSource();
    delete _settingsMenu;
    delete _ui;
}

void BusMonitorPage::buildSettingsMenu()
{
    _settingsMenu = new QMenu(this);
    TelegramView* view = _ui->logView;
    _settingsMenu->addAction(view->actionShowLLAck());
    // Toggling either show action switches the matching hide filter; updateShowActions sets their
    // state with signals blocked, so loading filters does not loop back here.
    connect(view->actionShowLLAck(), &QAction::toggled, this, &BusMonitorPage::showLLAck);
    _settingsMenu->addAction(view->actionShowLDataCon());
    connect(view->actionShowLDataCon(), &QAction::toggled, this, &BusMonitorPage::showLDataCon);
    // Only with extended options can the user turn off storing properties; the action starts from
    // the model's current setting.
    if (_extendedOptions) {
        _settingsMenu->addSeparator();
        QAction* storeProperties = new QAction(tr("Store the filter properties"), this);
        storeProperties->setStatusTip(QStringLiteral(
            "You could disable it when you do long term logging and you do not need the properties for filtering."));
        storeProperties->setCheckable(true);
        storeProperties->setChecked(model()->storePropertiesEnabled());
        connect(storeProperties, &QAction::toggled, model(), &BusMonitorModel::enableStoreProperties);
        _settingsMenu->addAction(storeProperties);
    }
    _ui->buttonSettings->setMenu(_settingsMenu);
}

void BusMonitorPage::connectWidgets()
{
    TelegramView* view = _ui->logView;
    connect(_ui->buttonClear, &QToolButton::clicked, this, &BusMonitorPage::clear);
    connect(model(), &BusMonitorModel::modified, this, &AbstractDocument::modified);
    // The lost-telegram label follows each count the model publishes on the GUI thread.
    connect(model(), &BusMonitorModel::lostTelegramsChanged, this, &BusMonitorPage::showLostTelegrams);
    connect(_ui->buttonFilter, &QToolButton::toggled, _ui->filterView, &QWidget::setVisible);
    connect(_ui->filterView, &FilterView::applied, this, &BusMonitorPage::onFilterApply);
    connect(_ui->filterView, &FilterView::searchFilterMatch, this, &BusMonitorPage::onSearchFilterMatch);
    connect(view, &QAbstractItemView::doubleClicked, this, &BusMonitorPage::onDoubleClicked);
    // A new current row refreshes the filter and detail views, but only while one of them is
    // shown.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &BusMonitorPage::onCurrentChanged);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BusMonitorPage::onSelectionChanged);
    // The close button toggles the detail button, whose toggled slot then hides the panel.
    connect(_ui->buttonCloseDetailView, &QToolButton::clicked, _ui->buttonDetailView, &QToolButton::toggle);
    connect(view, &TelegramView::createFilter, this, &BusMonitorPage::createFilter);
    connect(this, &AbstractDocument::modified, _ui->buttonSave, &QWidget::setEnabled);
    // Set once here, since no modified signal has come yet to enable or disable Save.
    _ui->buttonSave->setEnabled(isModified());
    connect(_ui->buttonSave, &QToolButton::clicked, this, &AbstractDocument::save);
    connect(_ui->buttonSaveAs, &QToolButton::clicked, this, &AbstractDocument::saveAs);
}

BusMonitorModel* BusMonitorPage::model() const
{
    // The page keeps no model pointer of its own; every call goes to the view's model.
    return _ui->logView->busMonitorModel();
}

void BusMonitorPage::setSaveButtonsVisible(bool visible)
{
    _ui->buttonSave->setVisible(visible);
    _ui->buttonSaveAs->setVisible(visible);
}

void BusMonitorPage::connectPacketSource()
{
    // The lambda holds the model by raw pointer, so the callback has to be cleared before the
    // model goes, as the destructor and an accepted close do.
    disconnectPacketSource();
    BusMonitorModel* target = model();
    _ui->accessPortButton->multiAccessPort().setPacketCallback(
        [target](std::shared_ptr<vormek::connector::Packet> packet, int direction) {
            target->addTelegram(std::move(packet), direction);
        });
}

void BusMonitorPage::disconnectPacketSource()
{
    _ui->accessPortButton->multiAccessPort().setPacketCallback({});
}

QString BusMonitorPage::defaultName() const
{
    return tr("TelList");
}

QStringList BusMonitorPage::fileExtensions() const
{
    return {QStringLiteral("qtlg")};
}

QStringList BusMonitorPage::fileTypeNames() const
{
    return {QStringLiteral("Quillet Telegram List")};
}

QStringList BusMonitorPage::exportExtensions() const
{
    return {QStringLiteral("txt"), QStringLiteral("csv")};
}

QStringList BusMonitorPage::exportTypeNames() const
{
    return {QStringLiteral("Text file"), QStringLiteral("CSV file")};
}

void BusMonitorPage::initDocument()
{
    // A new document records from the start.
    connectPacketSource();
}

bool BusMonitorPage::openFile(const QString& path)
{
    // An exception from the store leaves this method here, so the port selection and the filter
    // view stay as they were.
    model()->open(path.toStdString());
    AccessPortSelectHolder* holder = _ui->accessPortButton->holder();
    // After a reload no port is selected and none is chosen automatically, so the loaded recording
    // grows only once the user picks a port.
    holder->setAutoSelect(false);
    holder->deselectAll();
    connectPacketSource();
    // The filter view shows the file's filter list, completed by open with the built-in filters.
    _ui->filterView->setFilters(model()->filters());
    updateShowActions();
    return true;
}

bool BusMonitorPage::saveFile(const QString& path)
{
    // The file holds the recording as stored; telegrams that could not be stored are counted and
    // named to the user, and the document is saved all the same.
    unsigned int lost = 0;
    {
        // The busy indication ends with this scope, before any dialog is shown.
        const BusyIndication busy(*_busyBar, *_ui->logView, tr("Saving the recording"));
        lost = model()->save(path.toStdString());
    }
    if (lost != 0) {
        // The wait cursor is lifted while the warning is up and set again afterwards, so the
        // caller's own restore of the cursor stays balanced.
        QApplication::restoreOverrideCursor();
        UserDialogs::instance().warning(
            this, QFileInfo(path).fileName(),
            tr("Saved, but %1 telegrams could not be stored and are missing from the file.").arg(lost));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Saving counts as done even when telegrams are missing from the file.
    return true;
}

bool BusMonitorPage::isModified() const
{
    return model()->isModified();
}

void BusMonitorPage::print()
{
    printTable(this, *_ui->logView, fileName());
}

bool BusMonitorPage::exportText(const QString& fileName)
{
    return exportTableText(this, *model(), fileName);
}

void BusMonitorPage::closeEvent(QCloseEvent* event)
{
    AbstractDocument::closeEvent(event);
    // A refused close keeps the packet callback, so recording goes on.
    if (event->isAccepted())
        disconnectPacketSource();
}

void BusMonitorPage::clear()
{
    try {
        model()->removeAllTelegrams();
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::showLostTelegrams(unsigned int count)
{
    // %L1 groups digits by locale (12345 shows as "12,345" in English); the label is hidden while
    // the count is zero.
    _ui->labelLostTelegrams->setText(tr("%L1 telegrams not recorded: the bus monitor could not keep up").arg(count));
    _ui->labelLostTelegrams->setVisible(count != 0);
}

void BusMonitorPage::on_buttonDetailView_toggled(bool checked)
{
    try {
        // The panel is filled only when it opens; closing it just hides it.
        if (checked)
            showDetails(false, true);
    } catch (...) {
        warnCurrentException(this);
    }
    _ui->groupBoxDetailView->setVisible(checked);
}

void BusMonitorPage::onDoubleClicked(const QModelIndex&)
{
    _ui->buttonDetailView->toggle();
}

void BusMonitorPage::onCurrentChanged(const QModelIndex&, const QModelIndex&)
{
    // Visibility is tested relative to the page, so a hidden page still counts its open panels;
    // with neither open no row properties are read.
    const bool filters = _ui->filterView->isVisibleTo(this);
    const bool details = _ui->groupBoxDetailView->isVisibleTo(this);
    if (!filters && !details)
        return;
    try {
        showDetails(filters, details);
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::showDetails(bool toFilters, bool toDetails)
{
    // With no current row both stay empty, which clears whichever panel is refreshed.
    vormek::utility::PropertyCollection properties;
    QString text;
    const QModelIndex current = _ui->logView->currentIndex();
    if (current.isValid()) {
        model()->telegramProperties(current.row(), properties);
        text = model()->rowAt(current.row())->telegram_string;
    }
    if (toFilters)
        _ui->filterView->setTelegramProperties(properties);
    if (toDetails) {
        _ui->detailTagView->setPlainText(text);
        // A row of protocol "tag" shows its text in the tag view; all others show the property
        // interpretation.
        const bool comment = properties.getProperty("frame.protocol", std::string()).convert<std::string>() == "tag";
        _ui->detailTagView->setVisible(comment);
        _ui->detailInterpretationView->setVisible(!comment);
        _ui->detailInterpretationView->setPropertyCollection(properties);
    }
}

void BusMonitorPage::onSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    try {
        const QItemSelection selection = _ui->logView->selectionModel()->selection();
        if (selection.isEmpty()) {
            emit statusEvent(tr(""), 0);
            return;
        }
        // The set counts each row once, even when several ranges or cells of one row are selected,
        // while first and last span all the ranges.
        std::set<int> rows;
        int first = selection.first().top();
        int last = selection.first().bottom();
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.insert(row);
            first = std::min(first, range.top());
            last = std::max(last, range.bottom());
        }
        const int count = static_cast<int>(rows.size());
        // A single row has no timespan.
        if (first == last) {
            emit statusEvent(tr("%1 rows selected, first row = %2  last row = %3").arg(count).arg(first + 1).arg(last + 1),
                             0);
            return;
        }
        // The timespan is the last row's timestamp minus the first row's, taken by table position.
        // For example, 10.0 s and 12.5 s give 2 500 000 µs, shown as "0h 00min 02s 500ms".
        const Poco::Timestamp from = Poco::Timestamp::fromUtcTime(model()->rowAt(first)->timestamp);
        const Poco::Timestamp to = Poco::Timestamp::fromUtcTime(model()->rowAt(last)->timestamp);
        emit statusEvent(tr("%1 rows selected, first row = %2  last row = %3, timespan = %4")
                             .arg(count)
                             .arg(first + 1)
                             .arg(last + 1)
                             .arg(timeSpanText(to - from)),
                         0);
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::onFilterApply()
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            const BusyIndication busy(*_busyBar, *_ui->logView, tr("Applying the filters"));
            model()->setFilters(_ui->filterView->filters());
            // A changed filter list counts as a change to the document.
            model()->setModified(true);
            model()->reload();
        }
        updateShowActions();
        QApplication::restoreOverrideCursor();
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::updateShowActions()
{
    TelegramView* view = _ui->logView;
    // Blocked so that setting the checks does not call showLLAck or showLDataCon and change the
    // filters back.
    const QSignalBlocker blockLLAck(view->actionShowLLAck());
    const QSignalBlocker blockLDataCon(view->actionShowLDataCon());
    view->actionShowLLAck()->setChecked(!_ui->filterView->isFilterActive(FilterTypeHideLinkAcks));
    view->actionShowLDataCon()->setChecked(!_ui->filterView->isFilterActive(FilterTypeHideDataConfirms));
}

void BusMonitorPage::onSearchFilterMatch(SearchFilterMatch where, std::string filter)
{
    try {
        const QModelIndex current = _ui->logView->currentIndex();
        // With no current row the search starts at row 0; an invalid result leaves the view's
        // current row unchanged.
        const int start = current.isValid() ? current.row() : 0;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QModelIndex match = model()->findFilterMatch(start, where, filter);
        QApplication::restoreOverrideCursor();
        if (match.isValid()) {
            _ui->logView->setCurrentIndex(match);
            _ui->logView->scrollTo(match, QAbstractItemView::EnsureVisible);
            _ui->logView->setFocus();
        }
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::showLLAck(bool show)
{
    try {
        // Showing link acks means the hide filter is inactive, and the reverse.
        _ui->filterView->setFilterActive(FilterTypeHideLinkAcks, !show);
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::showLDataCon(bool show)
{
    try {
        _ui->filterView->setFilterActive(FilterTypeHideDataConfirms, !show);
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::createFilter(int filterType)
{
    try {
        const QModelIndex current = _ui->logView->currentIndex();
        if (!current.isValid())
            return;
        // A column without a filter kind gives an exception, which warnCurrentException shows to
        // the user as a message.
        if (filterType == NoFilterKind)
            throw Poco::Exception("There are currently no filters enabled for this column");
        vormek::utility::PropertyCollection properties;
        model()->telegramProperties(current.row(), properties);
        _ui->filterView->createFilter(filterType, properties, true);
    } catch (...) {
        warnCurrentException(this);
    }
}

void BusMonitorPage::onActivated()
{
    const int rows = model()->rowCount();
    // The row count is shown with locale grouping; an empty table clears the status text.
    emit statusEvent(rows == 0 ? tr("") : tr("%L1 rows").arg(rows), 2000);
}

}  // namespace qcl
