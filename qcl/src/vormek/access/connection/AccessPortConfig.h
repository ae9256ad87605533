// AccessPortConfig: the widget of the main window's dock "Access Port Configuration". The upper pane
// starts a port scan and chooses which port types a scan looks for; the lower pane lists the KNX
// ports of the last scan, the user ports and "Create new ..." in a sectioned combo box, opens, closes
// and tests the chosen port, makes user ports from an editable prototype of a chosen type, removes
// them, and edits the chosen port's settings in its property tree. Two group boxes show the security
// state of KNXnet/IP ports with their keyring project and send a secure module a new client key
// (AccessPortConfigSecurity.cpp).
//
// The dock has no signals of its own: it acts on the process-wide MultiAccessPortManager and follows
// the manager's signals, which reach it on the GUI thread (queued when a port raised them on an SDK
// thread). Open and Test hand the port to the manager's open thread (Test then closes it again), so
// the window stays alive while an interface takes its time: until the open's end the dock shows
// "Opening ..." in place of Open and takes no input, for an open that another widget (the port tool
// bar) started as well, whose port it then makes current while it is visible. The opening port is
// not asked meanwhile (isPortOpen); its settings are shown again at the end. A Test of "Create new
// ..." opens and closes a copy of the prototype, which only the dock holds, on a thread of its own
// in the same way; the dock joins it at the end, or when it goes, having abandoned the test's open
// (Connector::abandon). Close runs on the GUI thread. Every failure of the dock's own actions is
// shown in a warning box through UserDialogs, with the action as its context.
#pragma once

#include "access/core/AccessPort.h"
#include "vormek/access/connection/AccessPortTypesModel.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QSortFilterProxyModel>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Ui {
class AccessPortConfig;
}

namespace qcl {

class AccessPortConfig : public QWidget
{
    Q_OBJECT

public:
    explicit AccessPortConfig(QWidget* parent = nullptr);
    ~AccessPortConfig() override;

public slots:
    // Makes the entry of the port current; nothing when the combo has no such entry.
    void selectPort(int portIndex);
    void onSetOrientation(Qt::Orientation orientation);
    void onScan(int progress);
    void onScanFinished();
    void onUserPortAdded(int portId);
    void updateComboPorts();
    void onOpened(int portId, bool isOpen);
    void onOpenStarted(int portId);
    void onOpenEnded(int portId);
    void onOpenFinished(int portId, std::exception_ptr failure);
    void onPropertyModified(int portId);
    void on_comboUserPortType_currentIndexChanged(int index);
    void on_comboAccessPorts_currentIndexChanged(int index);
    void on_buttonTest_clicked();
    void on_buttonAdd_clicked();
    void on_buttonRemove_clicked();
    void on_buttonOpen_clicked();
    void on_buttonClose_clicked();
    void on_buttonScan_clicked();
    void on_buttonWriteClientKey_clicked();
    void on_buttonWriteSndSeqCounter_clicked();
    void on_buttonSyncSeqCounter_clicked();
    void setCurentKeyringProject(QString keyringId);

private:
    static constexpr int ClientKeyLength = 16;
    static constexpr int SendSeqCounterLength = 6;
    // The title of the dock's questions.
    static constexpr const char* QuestionTitle = "Quillet";

    // The item data of the current port entry: a port id, -1 for "Create new ...", invalid for none.
    QVariant currentData() const;
    // The combo index of the port's entry, -1 when it has none.
    int indexOfPort(int portId) const;
    void updateButtons();
    void updateKeyringGroup(int portId);
    void updateKivoSecurityGroup(int portId);
    void showPortProperties(int portId);
    void resetPrototype(const std::shared_ptr<vormek::access::AccessPort>& port, const std::string& typeKey);
    std::vector<std::string> userPortTypes() const;
    void fillUserPortTypes();
    void addPortItems(const std::vector<ConnectorPtr>& ports);
    void showTestResult(bool passed);
    // True while the manager opens a port in the background or the dock tests a new port: the dock
    // takes no input meanwhile.
    bool opening() const;
    // Opens and closes a copy of the prototype on a thread of its own; the end comes to finishTest.
    void testNewPort(const ConnectorPtr& port);
    // The end of a test on the GUI thread (failure null for a port that opened): the labels, the
    // boxes and the dock's questions.
    void finishTest(const ConnectorPtr& port, bool isNew, std::exception_ptr failure);
    // Runs the action with the current entry's port id (nothing for "Create new ..."); a failure is
    // shown in the warning box with the context.
    void actOnCurrentPort(const QString& context, const std::function<void(int)>& action);
    // Writes the bytes of a security edit to the current port under the key; failures in a box.
    void writeSecurityBytes(const std::string& key, const std::vector<unsigned char>& bytes, const QString& context);

    std::unique_ptr<Ui::AccessPortConfig> _ui;
    // The editable port behind "Create new ...", never held by the manager.
    std::shared_ptr<vormek::access::AccessPort> _prototype;
    QSortFilterProxyModel _typesProxy;
    AccessPortTypesModel _typesModel;
    // The port this dock's Open or Test is opening through the manager, -1 for none; _testing when
    // it is a Test's.
    int _openingPort = -1;
    bool _testing = false;
    // The thread of a test of a new port (which the manager does not hold), joined at its end, and
    // that port.
    std::thread _testThread;
    ConnectorPtr _testedPort;
};

}  // namespace qcl
