// AccessPortButtonBar: the main window's tool bar for KNX interfaces: a scan action, a spinner
// while a scan runs, one checkable button per port of the port manager (KNX ports, other scanned
// ports, user ports, separated; blacklisted ports left out) that opens and closes its port, and the
// configuration action. A right click on a port's button offers its settings, removing user ports
// and duplicating it. A button opens its port in the background (the manager's one open at a time).
// While an open runs, whichever widget started it, the bar shows its spinner and the port buttons,
// Scan and the port menu's Remove entries wait; a failed open of the bar's own ends in the warning box
// "Exception" (the action "Open port" and the failure, as the configuration dock shows it) with the
// button unchecked. The bar holds no port state of its own and scans 200 ms after construction.
//
// Threads: GUI thread only; the manager's signals from SDK threads arrive queued.
#pragma once

#include <QToolBar>

#include <exception>
#include <map>

class QMenu;
class QWidgetAction;

namespace qcl {

class AccessPortButtonBar : public QToolBar
{
    Q_OBJECT

public:
    explicit AccessPortButtonBar(QWidget* parent = nullptr);
    ~AccessPortButtonBar() override;

    QAction* configurationAction() const { return _configurationAction; }
    // The menu of a port's button (owned by the caller), or null for an action that is not a port's.
    QMenu* createPortMenu(QAction* action);

signals:
    void showPortSettings(int index);

public slots:
    void onScanStarted();
    void onScanProgress(int progress);
    void onScanFinished();
    void onScanError(QString error);
    void onUpdated();
    void onOpened(int portId);
    void onClosed(int portId);
    void onPropertyModified(int portId);
    void onPortTriggered(bool checked);
    void onOpenStarted(int portId);
    void onOpenEnded(int portId);
    void onOpenFinished(int portId, std::exception_ptr failure);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void retranslateUi();
    void updateButtons();
    template <class Ports>
    void addPortButtons(const Ports& ports);
    void setPortChecked(int portId, bool checked);
    // The spinner shown and the port buttons and Scan waiting while an open runs.
    void showOpenUnderWay(bool underWay);
    void closeAfterFailure(int portId);
    bool canDuplicate(int portId);
    void duplicatePort(int portId);

    QAction* _scanAction = nullptr;
    QWidgetAction* _spinnerAction = nullptr;
    QAction* _configurationAction = nullptr;
    std::map<int, QAction*> _portActions;
    int _ownOpen = -1;  // the port this bar asked the manager to open, -1 for none
};

}  // namespace qcl
