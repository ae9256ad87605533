/*
 * Builds the main window: a configuration table over ConfigurationModel, read and write actions
 * with their menus, an access-port tool bar and three docks. Which commands can be used follows
 * two states. One is whether a port is open, kept as the central widget's enabled state, which the
 * port manager's opened and closed signals set. The other is whether a command runs;
 * updateCommands and setWriteButtons work the buttons out from both. Event filters on the table
 * and its viewport steer keyboard and mouse focus onto the value column. A close is refused while
 * a command runs, then asks the bus recording and the FDSK record before it saves the layout and
 * shuts the ports down.
 */
#include "app/MainWindow.h"

#include "app/BackgroundProcedure.h"
#include "app/CenteredBoxProxyStyle.h"
#include "app/CommandProgressDialog.h"
#include "app/ConfigurationDelegate.h"
#include "app/MainWindowForm.h"
#include "app/WindowSettings.h"
#include "core/AbstractDocument.h"
#include "core/ActionButton.h"
#include "core/KeyEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QMouseEvent>
#include <QSettings>
#include <QTableView>

namespace talvo {

namespace {

// One width per table column, indexed by column number; sizing the array by ColumnCount keeps the
// set-up loop within it.
const int ColumnWidths[ConfigurationModel::ColumnCount] = {150, 400, 60, 220, 80};

// The port types of the maker's own interfaces, which this program leaves out.
const char* const ExcludedPortTypes[] = {"knx.kivo.usb", "kivo.knx.ft12.serial", "kivo.tcp.1x", "kivo.tcp.2x"};

}  // namespace

MainWindow::MainWindow(bool allDevices, bool loggerView, bool busmonitorView, QWidget* parent)
    : QMainWindow(parent)
    , _ui(std::make_unique<Ui::MainWindow>())
    , _accessPortDock(std::make_unique<QDockWidget>())
    , _loggerDock(std::make_unique<QDockWidget>(this))
    , _busmonitorDock(std::make_unique<QDockWidget>(this))
{
    _ui->setupUi(this);

    QTableView* table = _ui->tableView;
    table->setModel(&_model);
    for (int column = 0; column < ConfigurationModel::ColumnCount; ++column)
        table->horizontalHeader()->resizeSection(column, ColumnWidths[column]);
    table->setItemDelegate(new ConfigurationDelegate(table));
    auto* style = new CenteredBoxProxyStyle(QApplication::style()->objectName());
    style->setParent(table);
    table->setStyle(style);

    // Set before any QSettings is made, so the geometry and state here, and the values closeEvent
    // saves, use the INI format.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    {
        QSettings settings;
        restoreGeometryWithinScreen(*this, settings.value("geometry").toByteArray());
        // State version 0 must match the saveState(0) in closeEvent, or the saved dock and
        // tool-bar layout is not taken back.
        restoreState(settings.value("windowState").toByteArray(), 0);
    }

    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : ExcludedPortTypes)
        manager->addPortType(type);

    // Order matters: menus and signals use the actions, connectSignals and initWidgets (through
    // updateCommands) use the access-port tool bar, so actions and tool bar must exist first.
    createActions();
    createMenus();
    addPortToolBar();
    connectSignals();
    initWidgets();
    setUpAccessPortDock();

    _ui->editIndividualAddress->setAddress(0xFFFF);
    // The model gets the field's starting key here, because later it learns the key only when
    // editing of that field finishes.
    _model.setAuthorizeKeyOemProd(_ui->authorizeKeyOemProd->bytes());

    setUpLoggerDock(loggerView);
    setUpBusmonitorDock(busmonitorView);
    _model.setAllDevices(allDevices);
    // The model hands each procedure to this callback, which runs it through runInBackground with
    // the window's progress member.
    _model.setProcedureRunner(
        [this](const TargetDevice::KnxPortPtr& port, const ConfigurationModel::Procedure& procedure) {
            runInBackground(port, procedure, _progress);
        });
}

MainWindow::~MainWindow()
{
    joinGivenUpProcedures();
    // The docks go after the tool bar and the form; their last reports must not reach the window.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        disconnect(dock, nullptr, this, nullptr);
    // The tool bar is removed and deleted here, before the form is reset, so it goes before the
    // form's widgets.
    removeToolBar(_accessPortToolBar);
    delete _accessPortToolBar;
    _ui.reset();
}

void MainWindow::createActions()
{
    _exitAct = new QAction(tr("E&xit"), this);
    _exitAct->setShortcut(QKeySequence(tr("Alt+F4")));
    _readAct = new QAction(tr("&Read"), this);
    _readAct->setShortcut(QKeySequence(tr("F9")));
    // Read and Write start disabled; updateCommands and setWriteButtons enable them once a port is
    // open and no command runs.
    _readAct->setEnabled(false);
    _writeAct = new QAction(tr("&Write"), this);
    _writeAct->setShortcut(QKeySequence(tr("F10")));
    _writeAct->setEnabled(false);
    _fdskConverterAct = new QAction(tr("&FDSK <-> QR Code Converter"), this);
    _fdskConverterAct->setStatusTip(tr("Open the FDSK <-> QR Code Converter tool"));
    _helpAct = new QAction(tr("&Help"), this);
    _helpAct->setShortcut(QKeySequence(tr("F1")));
    _helpAct->setStatusTip(tr("Open the manual"));
    _aboutAct = new QAction(tr("&About"), this);
}

void MainWindow::createMenus()
{
    _fileMenu = menuBar()->addMenu(tr("&File"));
    _fileMenu->addAction(_exitAct);
    _viewMenu = menuBar()->addMenu(tr("&View"));
    menuBar()->addSeparator();
    _deviceDataMenu = menuBar()->addMenu(tr("&Device Data"));
    _deviceDataMenu->addAction(_readAct);
    _deviceDataMenu->addAction(_writeAct);
    // The whole Device Data menu is enabled or disabled with Read, by updateCommands.
    _deviceDataMenu->setEnabled(false);
    _toolsMenu = menuBar()->addMenu(tr("&Tools"));
    _toolsMenu->addAction(_fdskConverterAct);
    menuBar()->addSeparator();
    _helpMenu = menuBar()->addMenu(tr("&Help"));
    _helpMenu->addAction(_helpAct);
    _helpMenu->addAction(_aboutAct);
}

void MainWindow::connectSignals()
{
    // Keeps the tool bar's configuration button checked whenever the access-port dock is shown,
    // and unchecked when it is hidden.
    connect(_accessPortDock->toggleViewAction(), &QAction::toggled, _accessPortToolBar->configurationAction(),
            &QAction::setChecked);
    connect(_exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(_readAct, &QAction::triggered, this, &MainWindow::readConfiguration);
    connect(_writeAct, &QAction::triggered, this, &MainWindow::write);
    connect(_fdskConverterAct, &QAction::triggered, this, &MainWindow::onFDSKConverter);
    connect(_helpAct, &QAction::triggered, this, &MainWindow::openManual);
    connect(_aboutAct, &QAction::triggered, this, &MainWindow::about);
    connect(_accessPortToolBar->configurationAction(), &QAction::toggled, this,
            qOverload<bool>(&MainWindow::onAccessPortSettings));
    connect(_accessPortToolBar, &qcl::AccessPortButtonBar::showPortSettings, this,
            qOverload<int>(&MainWindow::onAccessPortSettings));
    auto* manager = qcl::MultiAccessPortManager::instance();
    connect(manager, qOverload<int>(&qcl::MultiAccessPortManager::opened), this,
            qOverload<int>(&MainWindow::enableMainWidget));
    connect(manager, &qcl::MultiAccessPortManager::closed, this, qOverload<int>(&MainWindow::disableMainWidget));
    _ui->read->setAction(_readAct);
    _ui->read->setDisplayShortcut(true);
    _ui->write->setAction(_writeAct);
    _ui->write->setDisplayShortcut(true);
    // After a read the rows may have changed, so the write buttons are worked out again.
    connect(this, &MainWindow::readFinished, this, &MainWindow::setWriteButtons);
    // The one check box drives both the authorize controls and the new-key controls.
    connect(_ui->useAuthorize, &QCheckBox::toggled, this, qOverload<bool>(&MainWindow::enableAuthorize));
    connect(_ui->useAuthorize, &QCheckBox::toggled, this, qOverload<bool>(&MainWindow::enableNewAuthorizeKey));
    connect(_ui->authorizeKey, &QLineEdit::editingFinished, this, qOverload<>(&MainWindow::enableAuthorize));
    connect(_ui->writeNewKey, &QCheckBox::toggled, this, qOverload<bool>(&MainWindow::enableNewAuthorizeKey));
    connect(_ui->newKey, &QLineEdit::editingFinished, this, qOverload<>(&MainWindow::enableNewAuthorizeKey));
    connect(_ui->authorizeKeyOemProd, &QLineEdit::editingFinished, this, &MainWindow::setAuthorizeKeyOemProd);
    connect(_ui->writeNewKeyOemProd, &QCheckBox::toggled, this,
            qOverload<bool>(&MainWindow::enableNewAuthorizeKeyOemProd));
    connect(_ui->newKeyOemProd, &QLineEdit::editingFinished, this,
            qOverload<>(&MainWindow::enableNewAuthorizeKeyOemProd));
    connect(_ui->tableView->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::updateFocus);
    connect(_ui->editIndividualAddress, &qcl::KnxAddressSmallWidget::addressChanged, this,
            &MainWindow::on_individualAddress_changed);
    connect(_ui->tableView, &QTableView::clicked, this, &MainWindow::tableViewClicked);
    // Each change of the folder text reaches the model at once, as UTF-8.
    connect(_ui->editLogFolder, &QLineEdit::textChanged, this,
            [this](const QString& folder) { _model.setLogFolder(folder.toUtf8().toStdString()); });
    connect(&_model, &ConfigurationModel::identificationChanged, this, &MainWindow::updateDeviceName);
}

void MainWindow::initWidgets()
{
    _ui->comboAddressFormat->addItem(QStringLiteral("Dec"), 0);
    _ui->comboAddressFormat->addItem(QStringLiteral("Hex"), 1);
    _ui->comboAddressFormat->setCurrentIndex(0);
    setMainWidgetEnabled(false);
    setWriteButtons();
    _ui->write->setEnabled(false);

    // The production keys start as zeros; a key field takes only whole keys when editing finishes.
    _ui->authorizeKey->setByteArray(presetAuthorizeKey(QCoreApplication::applicationDirPath()));
    _ui->newKey->setByteArray(QByteArray(4, '\xFF'));
    // Both filters are needed: focus events reach the table itself, mouse presses reach its
    // viewport.
    _ui->tableView->installEventFilter(this);
    _ui->tableView->viewport()->installEventFilter(this);
}

void MainWindow::setMainWidgetEnabled(bool enabled)
{
    centralWidget()->setEnabled(enabled);
    updateCommands();
}

void MainWindow::updateCommands()
{
    // An open port is read back from the central widget's enabled state, which
    // setMainWidgetEnabled sets before calling here.
    const bool idle = !commandRunning();
    const bool portOpen = centralWidget()->isEnabled();
    _readAct->setEnabled(portOpen && idle);
    _deviceDataMenu->setEnabled(portOpen && idle);
    // Reading the individual address depends only on no command running, not on an open port.
    _ui->readIndividualAddress->setEnabled(idle);
    _accessPortToolBar->setEnabled(idle);
    _accessPortDock->setEnabled(idle);
    setWriteButtons();
}

void MainWindow::enableMainWidget(int)
{
    enableMainWidget();
}

void MainWindow::enableMainWidget()
{
    setMainWidgetEnabled(true);
}

void MainWindow::disableMainWidget(int)
{
    disableMainWidget();
}

void MainWindow::disableMainWidget()
{
    setMainWidgetEnabled(false);
}

void MainWindow::setWriteButtons()
{
    // Write needs rows in the table, enabled properties and no command running; a port that is not
    // open disables the properties with the rest of the central widget.
    const bool enabled = _model.rowCount() > 0 && _ui->properties->isEnabled() && !commandRunning();
    _writeAct->setEnabled(enabled);
    _ui->write->setEnabled(enabled);
}

void MainWindow::makeCurrent(int row)
{
    QTableView* table = _ui->tableView;
    // Makes the value cell of the row current and adds it to the selection, so keyboard input goes
    // to the value and not to the description.
    table->selectionModel()->setCurrentIndex(_model.index(row, ConfigurationModel::ValueColumn),
                                             QItemSelectionModel::Select | QItemSelectionModel::Current);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A true return consumes the event, so the table or viewport never sees it.
    if (watched == _ui->tableView && tableEvent(event))
        return true;
    if (watched == _ui->tableView->viewport() && viewportEvent(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Tab into the table lands on the first row's value, Backtab on the last row's.
bool MainWindow::tableEvent(QEvent* event)
{
    // With an empty table the focus event passes on untouched, so makeCurrent is never called with
    // row -1.
    if (event->type() != QEvent::FocusIn || _model.rowCount() == 0)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason)
        makeCurrent(0);
    else if (reason == Qt::BacktabFocusReason)
        makeCurrent(_model.rowCount() - 1);
    else
        return false;
    // The current cell is already set, so the focus event is consumed.
    return true;
}

// A press on a description selects the value of its row instead.
bool MainWindow::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left press or double-click on a description is redirected; any other button or column
    // reaches the table as usual.
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QModelIndex index = _ui->tableView->indexAt(mouse->pos());
    if (!index.isValid() || index.column() != ConfigurationModel::DescriptionColumn)
        return false;
    makeCurrent(index.row());
    return true;
}

void MainWindow::updateFocus(const QModelIndex& current, const QModelIndex& previous)
{
    const int lastRow = _model.rowCount() - 1;
    const bool currentIsOrigin = current.row() == 0 && current.column() == ConfigurationModel::DescriptionColumn;
    // Tabbing past the last value wraps the table to row 0's description; that is taken as leaving
    // the table, so focus moves to the next widget. This is checked first, since the later rule
    // would otherwise send it to row 0's value.
    if (previous.column() == ConfigurationModel::ValueColumn && previous.row() == lastRow && currentIsOrigin) {
        focusNextChild();
        return;
    }
    // Backtab from row 0's value lands on row 0's description, which means leaving the table
    // backwards.
    if (previous.row() == 0 && previous.column() == ConfigurationModel::ValueColumn && currentIsOrigin) {
        focusPreviousChild();
        return;
    }
    if (current.column() != ConfigurationModel::DescriptionColumn)
        return;
    // Forward moves onto a description jump to that row's value. Backtab from a value lands on the
    // same row's description, so it goes to the previous row's value: from row 3's value,
    // makeCurrent(2).
    if (current.row() > previous.row())
        makeCurrent(current.row());
    else if (current.row() == previous.row())
        makeCurrent(current.row() - 1);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A command on a module is never cut short: the window stays until it has ended, and says so.
    if (commandRunning()) {
        _progress->sayWindowStaysOpen();
        event->ignore();
        return;
    }
    // The recording goes with the window: its page asks as it does when it closes itself.
    auto* recording = qobject_cast<qcl::AbstractDocument*>(_busmonitorPage.data());
    if (recording && !recording->askToClose()) {
        event->ignore();
        return;
    }
    // An FDSK on record nowhere but in the table goes with the window only on the user's word,
    // asked last: a discard stands only for a close that goes ahead.
    if (!_model.askToDropUnrecordedFdsk(this, tr("Closing the program drops it."))) {
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue("geometry", saveGeometry());
    settings.setValue("windowState", saveState(0));
    saveOwnerOnly(settings);
    // An open under way is abandoned: the shutdown takes no longer than the open's clean-up.
    hide();
    // The window is hidden first, so it is gone from the screen while the ports shut down.
    qcl::MultiAccessPortManager::instance()->shutdown();
    event->accept();
}

}  // namespace talvo
