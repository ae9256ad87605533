// MainWindow: the program's only top-level window. It holds the module-address bar, the two
// authorisation groups, Read and Write with the log folder, the device-name field and the
// configuration table (ConfigurationModel with ConfigurationDelegate and CenteredBoxProxyStyle), the
// port tool bar at its left edge and the docks "Access Port Configuration" and, when switched on,
// "Logger" and "Busmonitor", which keep within the screen.
//
// It tells the process-wide port manager which port types the program leaves out of its scans,
// enables its controls on the manager's opened(int) and disables them on closed(int), keeps the
// table's focus on the Value column, and keeps "geometry" and "windowState" in the per-user INI
// file (owner-only) between runs. Closing it first asks, as the bus monitor page does, when the
// recording holds what was not saved (Save, Discard, or stay); then, like a Read, when the table
// holds an FDSK whose certificate is on record nowhere (ConfigurationModel::askToDropUnrecordedFdsk:
// Export, Discard, or stay), last, so that nothing is discarded unless the window closes; the model
// learns the log folder chosen, where a discard or an export is noted. Then it shuts the port
// manager down, which abandons an open under way, so that the program ends at once. A close while
// a device command runs is refused: the command's progress dialog says that the window stays open
// until the command has ended, and the command goes on.
//
// The commands (MainWindowCommands.cpp) show a progress dialog that keeps the user's input off the
// window (CommandProgressDialog) and run the module procedures off the GUI thread meanwhile
// (runInBackground), so the window stays alive; the table, the boxes and the files stay on the GUI
// thread. One command at a time: Escape does not end the dialog, and a command asked for while one
// runs is refused. Every failure of a command ends in a
// box and leaves the window usable. Boxes, the folder dialog, the about box and the desktop's opener
// go through qcl::UserDialogs. The docks and the tool bar are in MainWindowDocks.cpp. GUI thread only.
#pragma once

#include "app/ConfigurationModel.h"

#include "knx/AddressText.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QMenu;
class QProgressDialog;

namespace Ui {
class MainWindow;
}

namespace qcl {
class AccessPortButtonBar;
class AccessPortConfig;
}

namespace talvo {

class CommandProgressDialog;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(bool allDevices, bool loggerView, bool busmonitorView, QWidget* parent = nullptr);
    ~MainWindow() override;

    ConfigurationModel& model() { return _model; }

signals:
    void readFinished();

public slots:
    void enableMainWidget(int portId);
    void enableMainWidget();
    void disableMainWidget(int portId);
    void disableMainWidget();
    void setWriteButtons();
    void updateFocus(const QModelIndex& current, const QModelIndex& previous);

    void readConfiguration();
    void write();
    void on_readIndividualAddress_clicked();
    void on_comboAddressFormat_currentIndexChanged(int index);
    void enableAuthorize(bool checked);
    void enableAuthorize();
    void enableNewAuthorizeKey(bool checked);
    void enableNewAuthorizeKey();
    void setAuthorizeKeyOemProd();
    void enableNewAuthorizeKeyOemProd(bool checked);
    void enableNewAuthorizeKeyOemProd();
    void on_buttonLogFolder_clicked();
    void openManual();
    void about();
    void onFDSKConverter();
    void tableViewClicked(QModelIndex index);

    void onAccessPortSettings(bool checked);
    void onAccessPortSettings(int index);
    // Gives each dock the room the screen leaves it beside the table (MainWindowDocks.cpp).
    void fitDocksToScreen();

public:
    // Connected by hand to the address editor's addressChanged (not a slot, so that Qt's by-name
    // connection does not look for an object "individualAddress").
    void on_individualAddress_changed(unsigned short address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createMenus();
    void connectSignals();
    void initWidgets();
    void updateDeviceName();
    void setMainWidgetEnabled(bool enabled);
    bool tableEvent(QEvent* event);
    bool viewportEvent(QEvent* event);
    void makeCurrent(int row);

    // Runs a device command inside the progress dialog with this label; a failure closes the
    // dialog and shows the critical box (failureNote, when given, is called in the failure's catch
    // block and appends to its text). True when the command returned normally. Meanwhile every
    // other command is refused (commandRunning) and their controls are off (updateCommands).
    bool runDeviceCommand(const QString& label, const std::function<void(QProgressDialog&)>& command,
                          const std::function<QString()>& failureNote = {});
    bool commandRunning() const { return !_progress.isNull(); }
    // Read, Write and the Device Data menu need an open port; while a command runs they, Read
    // ProgMode, the port tool bar and the port dock (which open and close ports) are off.
    void updateCommands();
    // The device part of the running command, off the GUI thread (see runInBackground); the
    // procedure owns what it works on.
    void runProcedure(const TargetDevice::KnxPortPtr& port, const std::function<void()>& procedure);
    // Runs a slot's work; any exception ends in the critical box "Exception".
    void guarded(const std::function<void()>& work);
    void showCurrentException(const QString& suffix = QString());

    void addPortToolBar();
    void setUpAccessPortDock();
    void setUpLoggerDock(bool loggerView);
    void setUpBusmonitorDock(bool busmonitorView);
    void addDock(QDockWidget& dock, QWidget* content, Qt::DockWidgetArea area);

    std::unique_ptr<Ui::MainWindow> _ui;
    QMenu* _fileMenu = nullptr;
    QMenu* _viewMenu = nullptr;
    QMenu* _deviceDataMenu = nullptr;
    QMenu* _toolsMenu = nullptr;
    QMenu* _helpMenu = nullptr;
    QAction* _exitAct = nullptr;
    QAction* _readAct = nullptr;
    QAction* _writeAct = nullptr;
    QAction* _fdskConverterAct = nullptr;
    QAction* _helpAct = nullptr;
    QAction* _aboutAct = nullptr;
    qcl::AccessPortButtonBar* _accessPortToolBar = nullptr;
    std::unique_ptr<QDockWidget> _accessPortDock;
    // The access port dock's page, owned by the dock.
    qcl::AccessPortConfig* _accessPortConfig = nullptr;
    ConfigurationModel _model;
    std::unique_ptr<QDockWidget> _loggerDock;
    std::unique_ptr<QDockWidget> _busmonitorDock;
    // The bus monitor dock's page, owned by the dock; null without the view.
    QPointer<QWidget> _busmonitorPage;
    vormek::knx::AddressText _addressText{false};
    bool _fdskLockCaution = true;
    // The progress dialog of the running device command.
    QPointer<CommandProgressDialog> _progress;
};

}  // namespace talvo
