/*
 * Drives the access port configuration dock: a combo with the manager's enumerated KNX ports, the
 * user ports and a "Create new ..." entry, a settings view for the chosen port or for a prototype
 * of a new user port, and buttons to scan, open, close, add, remove and test. The manager's
 * signals keep the combo items, the bold font of open ports and the button visibility current.
 * Opens run in the manager's background; _openingPort marks the open this dock started and
 * _testing marks one started for a test, so that onOpenFinished can close it again and report. A
 * new port is instead tested on _testThread, whose result comes back to the GUI thread through
 * finishTest.
 */
#include "vormek/access/connection/AccessPortConfig.h"

#include "ui_AccessPortConfig.h"

#include "access/core/Exception.h"
#include "core/ExceptionMessage.h"
#include "core/ObjectThreadCall.h"
#include "core/UserDialogs.h"
#include "utility/PropertyAttributes.h"
#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/AccessPortSelectHolder.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace qcl {

namespace {

using vormek::access::AccessPort;

// Item data of the "Create new ..." entry. indexOfPort treats every negative id as absent, so this
// value never matches a port item.
constexpr int NewPortData = -1;
// Type of the port offered after a test times out waiting for the identification confirmation.
const char* const SpyPortType = "raw.serial";
// Bus state property that resetPrototype hides in every prototype and spy port.
const char* const BusStateKey = "knx.knx_bus_state";
// The message of the SDK's time-out when the interface did not confirm its identification.
const char* const UnconfirmedIdentify = "PEI_Identify.Con";

MultiAccessPortManager& manager()
{
    return *MultiAccessPortManager::instance();
}

// A new closed port of the source's type with all the source's settings.
std::shared_ptr<AccessPort> copyOfPort(const AccessPort& source)
{
    // Turns copyAccessPort's empty result into an exception, so callers never hand a null port to
    // the manager.
    std::shared_ptr<AccessPort> port = copyAccessPort(source);
    if (!port)
        throw vormek::access::UnsupportedPortTypeException(source.getPortType());
    return port;
}

}  // namespace

AccessPortConfig::AccessPortConfig(QWidget* parent) : QWidget(parent), _ui(std::make_unique<Ui::AccessPortConfig>())
{
    _ui->setupUi(this);
    _ui->comboAccessPorts->setMaxVisibleItems(40);
    _ui->buttonScanning->hide();
    // The client key and send sequence counter edits take exactly their fixed length, because
    // length, minimum and maximum are set to the same value.
    for (const auto& [edit, length] : {std::make_pair(_ui->editClientKey, ClientKeyLength),
                                       std::make_pair(_ui->editSndSeqCounter, SendSeqCounterLength)}) {
        edit->setLength(length);
        edit->setMinimumLength(length);
        edit->setMaximumLength(length);
    }

    using M = MultiAccessPortManager;
    M* portManager = M::instance();
    connect(portManager, &M::updated, this, &AccessPortConfig::updateComboPorts);
    connect(portManager, &M::userPortAdded, this, &AccessPortConfig::onUserPortAdded);
    connect(portManager, &M::scanProgress, this, &AccessPortConfig::onScan);
    connect(portManager, &M::scanFinished, this, &AccessPortConfig::onScanFinished);
    // This overload carries the new open state, which bolds or unbolds the port's item.
    connect(portManager, qOverload<int, bool>(&M::opened), this, &AccessPortConfig::onOpened);
    connect(portManager, &M::openStarted, this, &AccessPortConfig::onOpenStarted);
    connect(portManager, &M::openEnded, this, &AccessPortConfig::onOpenEnded);
    connect(portManager, &M::openFinished, this, &AccessPortConfig::onOpenFinished);
    connect(portManager, &M::propertyModified, this, &AccessPortConfig::onPropertyModified);
    connect(_ui->comboKeyring, &KnxKeyringProjectsWidget::currentKeyringChanged, this,
            &AccessPortConfig::setCurentKeyringProject);

    fillUserPortTypes();
    updateComboPorts();
    const std::map<std::string, bool> types = portManager->portTypes();
    // The types model gets the manager's map as (key, flag) rows in key order; the proxy set up
    // below sorts them by column 0 for the scan view.
    _typesModel.setRows(std::vector<AccessPortTypesModel::Row>(types.begin(), types.end()));
    _ui->labelTestResultFailed->hide();
    _ui->labelTestResultOk->hide();
    updateButtons();
    updateKeyringGroup(NewPortData);
    updateKivoSecurityGroup(NewPortData);
    _typesProxy.setSourceModel(&_typesModel);
    _ui->scanView->setModel(&_typesProxy);
    _ui->scanView->sortByColumn(0, Qt::AscendingOrder);
}

AccessPortConfig::~AccessPortConfig()
{
    // A test under way ends first, at once; its end, queued to this dock, is dropped with it.
    if (_testThread.joinable()) {
        // _testedPort is set before the thread starts and reset only in the queued result, so it
        // is non-null while the thread is joinable.
        _testedPort->abandon();
        _testThread.join();
    }
    // The view lets go of the proxy before the proxy and the model are destroyed as members.
    _ui->scanView->setModel(nullptr);
}

QVariant AccessPortConfig::currentData() const
{
    return _ui->comboAccessPorts->currentData();
}

int AccessPortConfig::indexOfPort(int portId) const
{
    // Negative ids, NewPortData among them, never search the combo, so selectPort cannot select
    // the "Create new ..." entry.
    return portId < 0 ? -1 : _ui->comboAccessPorts->findData(portId);
}

void AccessPortConfig::selectPort(int portIndex)
{
    const int index = indexOfPort(portIndex);
    if (index >= 0)
        _ui->comboAccessPorts->setCurrentIndex(index);
}

void AccessPortConfig::onSetOrientation(Qt::Orientation orientation)
{
    _ui->splitter->setOrientation(orientation);
}

void AccessPortConfig::onScan(int progress)
{
    _ui->buttonScanning->setText(tr("Scanning ... (%1 %)").arg(progress));
}

void AccessPortConfig::onScanFinished()
{
    // The dock stays disabled after a scan while an open or a test still runs.
    setEnabled(!opening());
    _ui->comboAccessPorts->setEnabled(true);
    _ui->buttonScan->show();
    _ui->buttonScanning->hide();
    updateComboPorts();
}

void AccessPortConfig::onUserPortAdded(int portId)
{
    selectPort(portId);
}

void AccessPortConfig::updateComboPorts()
{
    try {
        SectionComboBox& combo = *_ui->comboAccessPorts;
        // Layout: separator, "Enumerated KNX ports ..." section, KNX ports, separator, "User ports
        // ..." section, user ports, separator, "Create new ...". Unlike the tool bar, enumerated
        // ports that are not KNX ports get no item.
        combo.clear();
        std::vector<ConnectorPtr> knxPorts;
        std::vector<ConnectorPtr> otherPorts;
        splitKnxPorts(manager().enumeratedPorts(), knxPorts, otherPorts);
        combo.addSeparator();
        combo.addSection(tr("Enumerated KNX ports ..."));
        addPortItems(knxPorts);
        combo.addSeparator();
        combo.addSection(tr("User ports ..."));
        addPortItems(manager().userPorts());
        combo.addSeparator();
        combo.addItem(QIcon(":/images/bullet_add.png"), QStringLiteral("Create new ..."), NewPortData);
        combo.selectFirstItem();
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Update access ports combo box"));
    }
}

void AccessPortConfig::addPortItems(const std::vector<ConnectorPtr>& ports)
{
    SectionComboBox& combo = *_ui->comboAccessPorts;
    for (const ConnectorPtr& port : ports) {
        // Only access ports get an item. Its data is the port id the rest of this dock reads, and
        // an open port is shown bold through the font role.
        const auto accessPort = std::dynamic_pointer_cast<AccessPort>(port);
        if (!accessPort || MultiAccessPortManager::isBlacklisted(port))
            continue;
        combo.addItem(QIcon(getAccessPortIconImage(port)), getAccessPortText(port), accessPort->getPortId());
        if (isPortOpen(port)) {
            QFont font = combo.font();
            font.setBold(true);
            combo.setItemData(combo.count() - 1, font, Qt::FontRole);
        }
    }
}

void AccessPortConfig::onOpened(int portId, bool isOpen)
{
    SectionComboBox& combo = *_ui->comboAccessPorts;
    const int index = indexOfPort(portId);
    // For the current item the settings view refreshes its read-only state; another item that has
    // just opened becomes current, but only while the dock is visible.
    if (index >= 0) {
        QFont font = combo.font();
        font.setBold(isOpen);
        combo.setItemData(index, font, Qt::FontRole);
        if (index == combo.currentIndex())
            _ui->settingsView->updateReadOnly();
        else if (isOpen && isVisible())
            combo.setCurrentIndex(index);
    }
    updateButtons();
    // The keyring and KIVO groups follow the current port only: an open locks the keyring combo,
    // and a close recomputes both groups.
    if (currentData() != QVariant(portId))
        return;
    if (isOpen) {
        _ui->comboKeyring->setEnabled(false);
    } else {
        updateKeyringGroup(portId);
        updateKivoSecurityGroup(portId);
    }
}

void AccessPortConfig::onPropertyModified(int portId)
{
    const int index = indexOfPort(portId);
    // Every port's item text follows its properties; the settings view and the groups are
    // refreshed only for the current port.
    if (index >= 0)
        if (const ConnectorPtr port = manager().getPort(portId))
            _ui->comboAccessPorts->setItemText(index, getAccessPortText(port));
    if (currentData() != QVariant(portId))
        return;
    showPortProperties(portId);
    updateKeyringGroup(portId);
    updateKivoSecurityGroup(portId);
}

void AccessPortConfig::on_comboAccessPorts_currentIndexChanged(int index)
{
    const QVariant data = _ui->comboAccessPorts->itemData(index);
    // An item without valid data changes nothing.
    if (!data.isValid())
        return;
    const int portId = data.toInt();
    _ui->comboUserPortType->setVisible(portId == NewPortData);
    _ui->labelTestResultFailed->hide();
    _ui->labelTestResultOk->hide();
    updateButtons();
    // Choosing the new entry rebuilds the prototype from the type combo, so changes made to an
    // earlier prototype are discarded.
    if (portId == NewPortData)
        on_comboUserPortType_currentIndexChanged(_ui->comboUserPortType->currentIndex());
    else
        showPortProperties(portId);
    updateKeyringGroup(portId);
    updateKivoSecurityGroup(portId);
}

void AccessPortConfig::on_comboUserPortType_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    try {
        const std::string typeKey = _ui->comboUserPortType->itemData(index).toString().toStdString();
        // The old prototype is released first. When creation throws, _prototype stays empty and
        // Add and Test return without doing anything.
        _prototype.reset();
        _prototype = createAccessPort(typeKey);
        if (_prototype)
            resetPrototype(_prototype, typeKey);
        _ui->settingsView->setAccessPort(_prototype);
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Create port prototype"));
    }
}

void AccessPortConfig::resetPrototype(const std::shared_ptr<AccessPort>& port, const std::string& typeKey)
{
    // The port is emptied and refilled from a fresh port of the same type, so it shows that type's
    // default properties, without the bus state property.
    port->clearProperties();
    if (const std::shared_ptr<AccessPort> fresh = createAccessPort(typeKey))
        port->merge(*fresh, false);
    vormek::utility::setVisible(*port, BusStateKey, false);
}

void AccessPortConfig::showPortProperties(int portId)
{
    if (portId < 0)
        return;
    try {
        _ui->settingsView->setAccessPort(manager().getPort(portId, true));
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Show port properties"));
    }
}

std::vector<std::string> AccessPortConfig::userPortTypes() const
{
    // The manager's types are those the factory lists for users, without the excluded ones; a port
    // type the factory only makes for tests (the mock port) is never offered.
    const std::map<std::string, bool> offered = manager().portTypes();
    std::vector<std::string> types;
    // Factory order, without the two USB keys and without any type the manager does not offer.
    for (const std::string& key : getAccessPortTypes())
        if (key != "knx.usb" && key != "knx.kivo.usb" && offered.count(key) != 0)
            types.push_back(key);
    return types;
}

void AccessPortConfig::fillUserPortTypes()
{
    std::vector<std::pair<QString, std::string>> types;
    for (const std::string& key : userPortTypes())
        types.emplace_back(getAccessPortTypeName(key), key);
    // Pairs sort by display name first and key second. Two types sharing a name, such as
    // "kivo.tcp" and "kivo.tcp.2x", come out in key order.
    std::sort(types.begin(), types.end());
    // Media 0 gives every type its plain icon, the USB stems included.
    for (const auto& [name, key] : types)
        _ui->comboUserPortType->addItem(QIcon(getAccessPortIconPath(key, 0)), name, QString::fromStdString(key));
}

bool AccessPortConfig::opening() const
{
    // Busy while the manager runs any open, whoever started it, and while the test thread exists,
    // until its queued result has joined it.
    return manager().openingPort() >= 0 || _testThread.joinable();
}

void AccessPortConfig::updateButtons()
{
    _ui->buttonOpening->setVisible(opening());
    if (opening()) {
        _ui->buttonOpen->hide();
        _ui->buttonClose->hide();
        return;
    }
    const QVariant data = currentData();
    // With no current item the id becomes NewPortData - 1, which is neither the new entry nor a
    // port, so Open, Close, Add and Remove all hide.
    const int portId = data.isValid() ? data.toInt() : NewPortData - 1;
    const bool isNew = portId == NewPortData;
    const bool exists = portId >= 0 && manager().hasPort(portId);
    const bool isUser = exists && manager().isUserPort(portId);
    const bool isOpen = exists && manager().isOpen(portId);
    _ui->buttonOpen->setVisible(exists && !isOpen);
    _ui->buttonClose->setVisible(exists && isOpen);
    _ui->buttonAdd->setVisible(isNew);
    _ui->buttonRemove->setVisible(isUser);
}

void AccessPortConfig::on_buttonScan_clicked()
{
    try {
        manager().scan();
        // The dock stays disabled until onScanFinished; when scan throws, none of these lines run
        // and the dock stays enabled.
        setEnabled(false);
        _ui->comboAccessPorts->setEnabled(false);
        _ui->buttonScan->hide();
        _ui->buttonScanning->show();
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Scan ports"));
    }
}

void AccessPortConfig::actOnCurrentPort(const QString& context, const std::function<void(int)>& action)
{
    const QVariant data = currentData();
    // The new entry and an empty selection skip the action without a message; any exception
    // becomes a warning that names the context.
    if (!data.isValid() || data.toInt() == NewPortData)
        return;
    try {
        action(data.toInt());
    } catch (...) {
        warnCurrentException(this, context);
    }
}

void AccessPortConfig::on_buttonOpen_clicked()
{
    actOnCurrentPort(QStringLiteral("Open port"), [this](int portId) {
        // Only an accepted open is recorded. An open the manager refuses because another one runs
        // is dropped without a message.
        if (manager().openInBackground(portId))
            _openingPort = portId;
    });
}

void AccessPortConfig::onOpenStarted(int portId)
{
    setEnabled(false);
    const int index = indexOfPort(portId);
    // The combo moves to the port being opened, whichever widget started the open, but only while
    // the dock is visible.
    if (index >= 0 && index != _ui->comboAccessPorts->currentIndex() && isVisible())
        _ui->comboAccessPorts->setCurrentIndex(index);
    updateButtons();
}

void AccessPortConfig::onOpenEnded(int portId)
{
    setEnabled(!opening());
    updateButtons();
    // Reuses onPropertyModified to refresh the item text, the settings and the groups after the
    // open changed the port.
    onPropertyModified(portId);
}

void AccessPortConfig::onOpenFinished(int portId, std::exception_ptr failure)
{
    // Another widget's open is that widget's to report.
    if (portId != std::exchange(_openingPort, -1))
        return;
    // A test open is closed again at once, and a failure to close becomes the test's failure.
    // Example: testing closed port 3 opens it in the background; its finish without failure closes
    // port 3, and finishTest shows the test as passed.
    const bool tested = std::exchange(_testing, false);
    if (tested && !failure) {
        try {
            manager().close(portId);
        } catch (...) {
            failure = std::current_exception();
        }
        updateButtons();
    }
    if (tested) {
        // isNew false: an existing port that passes a test is never offered for adding.
        finishTest(nullptr, false, failure);
        return;
    }
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Open port"));
    }
}

void AccessPortConfig::on_buttonClose_clicked()
{
    actOnCurrentPort(QStringLiteral("Close port"), [](int portId) { manager().close(portId); });
}

void AccessPortConfig::on_buttonAdd_clicked()
{
    const QVariant data = currentData();
    if (!data.isValid() || data.toInt() != NewPortData || !_prototype)
        return;
    try {
        manager().addUserPort(ConnectorPtr(copyOfPort(*_prototype)));
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Add user port"));
    }
}

void AccessPortConfig::on_buttonRemove_clicked()
{
    actOnCurrentPort(QStringLiteral("Remove user port"), [this](int portId) {
        if (!manager().isUserPort(portId))
            return;
        // The combo item goes first, while it is still current, and the port is removed from the
        // manager after it.
        _ui->comboAccessPorts->removeItem(_ui->comboAccessPorts->currentIndex());
        manager().removeUserPort(portId);
    });
}

void AccessPortConfig::showTestResult(bool passed)
{
    _ui->labelTestResultFailed->setVisible(!passed);
    _ui->labelTestResultOk->setVisible(passed);
}

void AccessPortConfig::on_buttonTest_clicked()
{
    const QVariant data = currentData();
    // Refused while an open or a test runs, so at most one test thread exists and _openingPort is
    // not overwritten.
    if (!data.isValid() || opening())
        return;
    const bool isNew = data.toInt() == NewPortData;
    if (isNew && !_prototype)
        return;
    try {
        if (isNew) {
            // The test runs on a copy of the prototype; that copy, not the prototype, is what
            // finishTest may add.
            testNewPort(ConnectorPtr(copyOfPort(*_prototype)));
            return;
        }
        const int portId = data.toInt();
        // An open port passes as it is.
        if (manager().isOpen(portId)) {
            finishTest(nullptr, false, nullptr);
            return;
        }
        if (!manager().openInBackground(portId))
            return;
        _openingPort = portId;
        _testing = true;
    } catch (...) {
        // A throw before any open, such as from copyOfPort, openInBackground or isOpen, is shown
        // as a failed test without a port.
        finishTest(nullptr, isNew, std::current_exception());
    }
}

void AccessPortConfig::testNewPort(const ConnectorPtr& port)
{
    _testedPort = port;
    // The thread holds its own reference to the port. Its result is queued to the GUI thread,
    // which joins the thread before anything else, so opening() is false again by the time
    // finishTest runs.
    _testThread = std::thread([this, port] {
        std::exception_ptr failure;
        try {
            port->open();
            port->close();
        } catch (...) {
            failure = std::current_exception();
        }
        callOnObjectThread(*this, [this, port, failure] {
            _testThread.join();
            _testedPort.reset();
            setEnabled(!opening());
            updateButtons();
            finishTest(port, true, failure);
        });
    });
    // The dock stays disabled until the queued result arrives.
    setEnabled(false);
    updateButtons();
}

void AccessPortConfig::finishTest(const ConnectorPtr& port, bool isNew, std::exception_ptr failure)
{
    // A failed test: the Failed label and a box with the failure's text.
    const auto fail = [this](const QString& text) {
        showTestResult(false);
        UserDialogs::instance().warning(this, QStringLiteral("Exception"), text, QMessageBox::Ok);
    };
    // True only for Yes, which is also the default button.
    const auto ask = [this](const QString& text) {
        return UserDialogs::instance().question(this, QString::fromLatin1(QuestionTitle), text,
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
               QMessageBox::Yes;
    };
    try {
        if (failure)
            std::rethrow_exception(failure);
        showTestResult(true);
        if (isNew && ask(tr("Add the port to the user port list?")))
            manager().addUserPort(port);
    } catch (const vormek::access::TelegramTimeoutException& exception) {
        // Only the identification time-out leads to the Spy offer; any other time-out is shown as
        // a plain failure.
        if (exception.message() != UnconfirmedIdentify) {
            fail(currentExceptionMessage());
            return;
        }
        if (!ask(tr("Timeout: PEI_Identify.Con missing!\nDo you want to add it as 'Spy' port?"))) {
            showTestResult(false);
            return;
        }
        try {
            // The spy port is a fresh default "raw.serial" port, reset like a prototype and added
            // as a copy; none of the tested port's settings carry over.
            const std::shared_ptr<AccessPort> spy = createAccessPort(SpyPortType);
            if (!spy)
                throw vormek::access::UnsupportedPortTypeException(SpyPortType);
            resetPrototype(spy, SpyPortType);
            manager().addUserPort(ConnectorPtr(copyOfPort(*spy)));
            showTestResult(true);
        } catch (...) {
            fail(currentExceptionMessage());
        }
    } catch (...) {
        fail(currentExceptionMessage());
    }
}

}  // namespace qcl
