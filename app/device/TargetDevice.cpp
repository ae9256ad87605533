/*
 * Reads and writes one module's configuration items over a service port built for each call.
 * read() identifies the module and picks production or plain property access from its production
 * version. It then builds the item list and reads each readable item, recording a failure per item
 * unless the interface has closed. write() identifies again, plans which selected items and keys
 * go out, and authorises. When a serial number or FDSK is to go in, it checks which module it is
 * talking to. It then runs each write as a step guarded by the authorised connection, and
 * _lastWrite records which serial number and FDSK went in or may have.
 */
#include "app/device/TargetDevice.h"

#include "app/device/Certificate.h"
#include "app/device/ItemOperations.h"
#include "app/device/ProcedureExceptions.h"
#include "app/device/SecurityCommands.h"
#include "services/AuthorizeRequest.h"
#include "services/ExtendedPropertyDescriptionRead.h"
#include "services/KeyWrite.h"
#include "services/ServicesException.h"
#include "services/ServicePortManager.h"
#include "services/procedures/ReadDeviceId.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace talvo {

namespace {

// The object index passed with the property ids of the device information items that read() adds.
constexpr unsigned char DeviceObject = 0;

// Sizes of the security items when they are created.
constexpr unsigned char FdskSize = 16;
constexpr unsigned char CertificateSize = 18;

// The access level whose key the new A_Authorize key replaces.
constexpr unsigned char NewKeyLevel = 1;
// The level of an A_Key_Response by which a module refuses a new key.
constexpr unsigned char KeyRefusedLevel = 0xFF;

// The steps of one write: each named as the write log names it; the first that fails stops the
// write with a text that names it and the steps done before it.
class WriteSteps
{
public:
    // beforeEach runs ahead of every step, as part of it: what it throws stops the write there.
    WriteSteps(std::size_t total, const TargetDevice::StepReport& report, std::function<void()> beforeEach)
        : _total(total)
        , _report(report)
        , _beforeEach(std::move(beforeEach))
    {
    }

    // A failure of beforeEach counts as a failure of this step. The step's name joins _done only
    // after the step returns, so a failed step is never listed as written before.
    template <class Step>
    void run(const std::string& name, Step&& step)
    {
        try {
            _beforeEach();
            step();
        } catch (const Poco::Exception& e) {
            // The Poco failure stays attached as the nested cause, so isOutcomeUnknown and the
            // window can still find the module's answer in it.
            throw WriteStoppedException(stoppedAt(name, e.displayText(), isOutcomeUnknown(e)), e);
        } catch (...) {
            // A non-Poco failure cannot be nested; only its text is kept.
            throw WriteStoppedException(stoppedAt(name, failureText(std::current_exception()), false));
        }
        _done.push_back(name);
        // For example, the report gets (2, 5) after the second of five steps.
        if (_report)
            _report(_done.size(), _total);
    }

private:
    // A step whose request went out without an outcome is told as neither written nor not written.
    std::string stoppedAt(const std::string& name, const std::string& failure, bool outcomeUnknown) const
    {
        // For example, with "A" and "B" done and "C" failing, the text is "\"C\" not written:
        // <failure>" followed by a line "Written before it: \"A\", \"B\"".
        std::string text = fmt::format(
            "\"{}\" {}: {}\n", name, outcomeUnknown ? "may have been written" : "not written", failure);
        if (_done.empty())
            return text + "Nothing was written before it.";
        text += "Written before it:";
        for (std::size_t i = 0; i < _done.size(); ++i)
            text += (i == 0 ? " \"" : ", \"") + _done[i] + "\"";
        return text;
    }

    std::size_t _total;
    // This is held by reference, so the StepReport must outlive this object; in write() it is the
    // caller's parameter.
    const TargetDevice::StepReport& _report;
    std::function<void()> _beforeEach;
    std::vector<std::string> _done;
};

// The end of the connection on which a write was authorised, with what came before it: the failure
// of the serial number read (none when it was answered or not asked), which stays attached.
[[noreturn]] void throwConnectionEnded(const std::exception_ptr& serialNumberRead)
{
    const std::string ended = "the connection on which the write was authorised has ended; write again to "
                              "authorise anew.";
    // With no earlier failure, the message tells only of the connection's end.
    if (!serialNumberRead)
        throw ConnectionEndedException(ended);
    try {
        std::rethrow_exception(serialNumberRead);
    } catch (const vormek::services::NoResponseFromDeviceException& e) {
        throw ConnectionEndedException(
            "the module did not answer the serial number read (" + e.displayText() + "), and " + ended, e);
    } catch (const Poco::Exception& e) {
        throw ConnectionEndedException("the serial number read failed (" + e.displayText() + "), and " + ended, e);
    } catch (...) {
        // A non-Poco failure is given only as text.
        throw ConnectionEndedException(
            "the serial number read failed (" + failureText(serialNumberRead) + "), and " + ended);
    }
}

// The transport connection on which a write was authorised: the module grants the access for that
// connection only (a new one starts at the free level), so nothing more goes into it once that
// connection has ended, whether or not another one opened since.
class AuthorisedConnection
{
public:
    // The connection open to the address now; none for a write that authorised nothing.
    AuthorisedConnection(const vormek::services::ServicePort::Ptr& port, unsigned short address, bool authorised)
        : _port(port)
        , _address(address)
    {
        // Without authorisation _number stays empty, so ended() is always false and check() never
        // throws.
        if (authorised)
            _number = port->connectionNumber(address);
    }

    // Whether the connection the module was authorised on has ended.
    bool ended() const { return _number && (*_number == 0 || _port->connectionNumber(_address) != *_number); }
    // ConnectionEndedException once the connection has ended (see throwConnectionEnded).
    void check(const std::exception_ptr& serialNumberRead) const
    {
        // Ended means the number is 0, or differs from the one taken at authorisation. For
        // example, authorised on 7 and now 8 counts as ended, even though a connection is open.
        if (ended())
            throwConnectionEnded(serialNumberRead);
    }

private:
    vormek::services::ServicePort::Ptr _port;
    unsigned short _address;
    std::optional<unsigned long> _number;
};

// A procedure goes on after some failures (an item that cannot be read, a module that does not
// identify itself), unless the interface has gone: then nothing more can be reached, and each
// further request would only wait for its time-out.
void endIfPortClosed(const TargetDevice::KnxPortPtr& port)
{
    // A null port never ends the procedure here.
    if (port && !port->isOpen())
        throw vormek::services::DisconnectedException("Port closed");
}

// The level the module answered a key write with; none when it did not answer.
std::optional<unsigned char> answeredLevel(const vormek::services::KeyWrite& keyWrite)
{
    try {
        // Any Poco exception from reading the output is taken as "no level answered".
        return keyWrite.output().getLevel();
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
}

// Of a new key ("key of access level 1", "production key") that went out without an outcome.
std::string keyMayHaveChanged(const std::string& key, const Poco::Exception& failure)
{
    return fmt::format("the module may now hold the new {} or still the one before ({})", key, failure.displayText());
}

std::string keyNotChanged(unsigned char answered)
{
    // 0xFF means refusal; any other level is named. For example, an answer of 2 gives "...answered
    // the new key of access level 1 for level 2...".
    if (answered == KeyRefusedLevel)
        return fmt::format("the module refused the new key of access level {}; the key stays as it was", NewKeyLevel);
    return fmt::format("the module answered the new key of access level {} for level {}; the key of access level "
                       "{} stays as it was",
        NewKeyLevel, answered, NewKeyLevel);
}

}  // namespace

// These names serve both as step names in the write log and as names in the plan's left-out list.
const char* const TargetDevice::NewKeyOemProdName = "Authorize Key OEM Prod";
const char* const TargetDevice::NewKeyName = "Authorize Key";

void TargetDevice::setIndividualAddress(unsigned short address)
{
    // Setting the same address keeps the identification; a new address clears it, since the
    // identification belonged to another module.
    if (address == _individualAddress)
        return;
    _individualAddress = address;
    _state = IdentificationState::NotRead;
    _deviceId = 0;
    _variant = 0;
}

void TargetDevice::setIdentification(IdentificationState state, unsigned short deviceId, unsigned char variant)
{
    _state = state;
    _deviceId = deviceId;
    _variant = variant;
}

void TargetDevice::setAuthorize(bool use, unsigned int key)
{
    _useAuthorize = use;
    _authorizeKey = key;
}

void TargetDevice::setNewKey(bool write, unsigned int key)
{
    _writeNewKey = write;
    _newKey = key;
}

void TargetDevice::setAuthorizeKeyOemProd(const Bytes& key)
{
    _authorizeKeyOemProd = key;
}

void TargetDevice::setNewKeyOemProd(bool write, const Bytes& key)
{
    _writeNewKeyOemProd = write;
    _newKeyOemProd = key;
}

// Takes the identification, the production and security findings and the items; this object's
// address, keys and _lastWrite stay as they were.
void TargetDevice::takeResultsOf(TargetDevice&& procedure)
{
    _state = procedure._state;
    _deviceId = procedure._deviceId;
    _variant = procedure._variant;
    _productionVersion = procedure._productionVersion;
    _securitySupported = procedure._securitySupported;
    _items = std::move(procedure._items);
}

void TargetDevice::clearItems()
{
    _items.clear();
    // The production version and security flag are reset too, so hasProductionInterface() is false
    // until a read sets the version again.
    _state = IdentificationState::NotRead;
    _deviceId = 0;
    _variant = 0;
    _productionVersion = 0;
    _securitySupported = false;
}

bool TargetDevice::hasItem(int id) const
{
    // PlainItem is never looked up, even when items carry it.
    return id != PlainItem
        && std::any_of(_items.begin(), _items.end(), [id](const ConfigurationItem& item) { return item.id == id; });
}

const ConfigurationItem& TargetDevice::itemById(int id) const
{
    if (id != PlainItem) {
        for (const ConfigurationItem& item : _items)
            if (item.id == id)
                return item;
    }
    // Thrown both for an absent id and for PlainItem.
    throw Poco::Exception("Configuration item with the id not found");
}

ConfigurationItem& TargetDevice::itemById(int id)
{
    // Reuses the const lookup; the cast is sound because *this is not const here.
    return const_cast<ConfigurationItem&>(static_cast<const TargetDevice&>(*this).itemById(id));
}

std::size_t TargetDevice::rowOfItem(int id) const
{
    // Returns 0 both for an id that is not found and for PlainItem, the same as the first row;
    // valueWritten calls hasItem first for this reason.
    for (std::size_t row = 0; id != PlainItem && row < _items.size(); ++row)
        if (_items[row].id == id)
            return row;
    return 0;
}

ConfigurationItem& TargetDevice::itemAt(std::size_t row)
{
    // at() throws std::out_of_range for a row past the end.
    return _items.at(row);
}

const ConfigurationItem& TargetDevice::itemAt(std::size_t row) const
{
    return _items.at(row);
}

void TargetDevice::setItemValue(std::size_t row, const Bytes& value)
{
    _items.at(row).value = value;
}

bool TargetDevice::hasProductionInterface() const
{
    // For example, 0x0801 has the interface; 0, the value until a read sets it, has not.
    return _productionVersion >= production::InterfaceVersion;
}

ConfigurationItem& TargetDevice::addDeviceInfoItem(
    const std::string& name, unsigned char objectIndex, unsigned char propertyId, bool incrementable)
{
    ConfigurationItem item(name, true, true);
    item.incrementable = incrementable;
    // The access is fixed when the item is added, so _productionVersion must be known by then;
    // read() reads the version before adding items.
    if (hasProductionInterface()) {
        item.readOperation = productionItemReader(objectIndex, propertyId);
        item.writeOperation = productionItemWriter(objectIndex, propertyId);
    } else {
        item.readOperation = propertyValueReader(objectIndex, propertyId);
        item.writeOperation = propertyValueWriter(objectIndex, propertyId);
    }
    _items.push_back(std::move(item));
    return _items.back();
}

void TargetDevice::addFdskItems()
{
    ConfigurationItem fdsk("FDSK", false, true);
    fdsk.id = FdskItem;
    fdsk.generatable = true;
    fdsk.size = FdskSize;
    // The FDSK is written but never read; the certificate is neither read nor written, only
    // exported.
    fdsk.writeOperation = hasProductionInterface() ? productionFdskWriter() : fdskWriter();
    _items.push_back(std::move(fdsk));

    ConfigurationItem certificate("ETS certificate", false, false);
    certificate.id = CertificateItem;
    certificate.exportable = true;
    certificate.size = CertificateSize;
    _items.push_back(std::move(certificate));

    // With the production interface there is no lock-state item.
    if (hasProductionInterface())
        return;
    ConfigurationItem lock("FDSK write lock state", true, true);
    lock.id = FdskLockStateItem;
    lock.readOperation = fdskLockStateReader();
    lock.writeOperation = fdskLockWriter();
    _items.push_back(std::move(lock));
}

bool TargetDevice::isRemote(const KnxPortPtr& port) const
{
    // The module is local only when the port supports a local transport layer and its own address
    // is the module's address; a null port counts as remote.
    return !(port && port->isTransportLayerLocalSupported() && port->getIndividualAddress() == _individualAddress);
}

void TargetDevice::readDeviceId(const vormek::services::ServicePort::Ptr& servicePort)
{
    vormek::services::procedures::ReadDeviceId identification(servicePort);
    identification.call(_individualAddress);
    // A close of the interface during the identification ends it with the close; one right after
    // it leaves nothing more to reach.
    endIfPortClosed(servicePort->getKnxPort());
    _state = static_cast<IdentificationState>(identification.state());
    _deviceId = identification.deviceId();
    _variant = identification.deviceVariant();
}

void TargetDevice::checkModel() const
{
    // An unidentified module passes only when identify() has already made it AcceptedUnidentified,
    // which happens in all-devices mode.
    const bool known = _deviceId == device_type::Series5A
        || (_deviceId >= device_type::Series5BFirst && _deviceId <= device_type::Series5BLast)
        || _state == IdentificationState::AcceptedUnidentified;
    if (!known)
        throw Poco::Exception("\nDevice is not a KNX KIVO Module 5Ax, 5Bx or 5Cx");
}

void TargetDevice::identify(const vormek::services::ServicePort::Ptr& servicePort, bool allDevices)
{
    readDeviceId(servicePort);
    // The report gets the state after this change.
    if (allDevices && _state == IdentificationState::Unidentified)
        _state = IdentificationState::AcceptedUnidentified;
    if (_identificationReport)
        _identificationReport(_state, _deviceId, _variant);
    // In all-devices mode any model is accepted.
    if (!allDevices)
        checkModel();
}

bool TargetDevice::isSecuritySupported(const vormek::services::ServicePort::Ptr& servicePort) const
{
    // The 5A and first 5B models with variant 0 are taken as lacking security without asking.
    // Otherwise the description read decides, and any std::exception, Poco ones included, means
    // no.
    if ((_deviceId == device_type::Series5A || _deviceId == device_type::Series5BFirst) && _variant == 0)
        return false;
    try {
        vormek::services::ExtendedPropertyDescriptionRead description(servicePort);
        description.setConnectionOriented(true);
        description.call(_individualAddress, security::ObjectType, security::ObjectInstance,
            security::DescriptionPropertyId, 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TargetDevice::authorizeProduction(const vormek::services::ServicePort::Ptr& servicePort) const
{
    cmdAuthorize(servicePort, _individualAddress, production::AuthorizeCommand, _authorizeKeyOemProd);
}

unsigned char TargetDevice::authorize(const vormek::services::ServicePort::Ptr& servicePort) const
{
    vormek::services::AuthorizeRequest request(servicePort);
    request.setConnectionOriented(true);
    request.call(_individualAddress, _authorizeKey);
    return request.output().getLevel();
}

void TargetDevice::read(const KnxPortPtr& port, bool allDevices, const StepReport& report)
{
    clearItems();
    const bool remote = isRemote(port);
    vormek::services::ServicePortManager manager(port, remote);
    const auto servicePort = manager.getServicePort();

    identify(servicePort, allDevices);

    // The production version is read only for the first 5B model with variant 1. A failure while
    // the port is still open leaves the version at 0, so plain property access is used.
    if (_deviceId == device_type::Series5BFirst && _variant == 1) {
        try {
            _productionVersion = readProductionVersion(servicePort, _individualAddress);
        } catch (const std::exception&) {
            endIfPortClosed(port);
            _productionVersion = 0;
        }
    }

    // The plain authorisation's level is not checked here, unlike in write().
    if (_productionVersion == 0 && _useAuthorize)
        authorize(servicePort);

    addDeviceInfoItem("Manufacturer Id", DeviceObject, 12, false);
    addDeviceInfoItem("Manufacturer Data", DeviceObject, 19, false);
    addDeviceInfoItem("Order Info", DeviceObject, 15, false);
    addDeviceInfoItem("Hardware Type", DeviceObject, 78, false);
    ConfigurationItem& serialNumber = addDeviceInfoItem("Serial Number", DeviceObject, 11, true);
    serialNumber.id = SerialNumberItem;
    // Wraps the plain reader that addDeviceInfoItem just set.
    serialNumber.readOperation = serialNumberReader(serialNumber.readOperation);

    _securitySupported = isSecuritySupported(servicePort);
    // A failed description read may have been the interface closing, so the port is checked before
    // going on without security items.
    if (!_securitySupported)
        endIfPortClosed(port);
    if (_securitySupported)
        addFdskItems();

    if (hasProductionInterface())
        authorizeProduction(servicePort);

    // The total that report receives, counting readable items only.
    const auto readable = static_cast<std::size_t>(
        std::count_if(_items.begin(), _items.end(), [](const ConfigurationItem& item) { return item.readable; }));
    std::size_t done = 0;
    for (ConfigurationItem& item : _items) {
        if (!item.readable)
            continue;
        try {
            Bytes value = item.readOperation(servicePort, _individualAddress);
            item.hasError = false;
            item.size = static_cast<unsigned char>(value.size());
            item.deviceValue = value;
            item.value = std::move(value);
        } catch (const Poco::Exception& e) {
            // An item's failure is recorded and the loop goes on, unless the interface has closed.
            endIfPortClosed(port);
            item.hasError = true;
            item.errorText = e.displayText();
        } catch (const std::exception& e) {
            endIfPortClosed(port);
            item.hasError = true;
            item.errorText = e.what();
        }
        if (report)
            report(++done, readable);
    }

    // Ends the production session after the reads; this is not reached when anything above throws.
    if (hasProductionInterface())
        cmdAuthorize(servicePort, _individualAddress, production::EndCommand, {});
}

}  // namespace talvo

namespace talvo {

void TargetDevice::writeItem(const vormek::services::ServicePort::Ptr& servicePort, std::size_t row)
{
    ConfigurationItem& item = _items[row];
    // The lock-state item sends the FDSK's value, not its own; planWrite only lets it through when
    // its own value is 01.
    const Bytes& bytes = item.isFdskLockState() ? itemById(FdskItem).value : item.value;
    if (item.isFdskLockState() && bytes.empty())
        throw Poco::Exception("FDSK is unknown");
    // Only the serial number and the FDSK leave a record in _lastWrite.
    WriteOutcome::WentIn* wentIn = item.isSerialNumber() ? &_lastWrite.serialNumber
        : item.isFdsk()                                  ? &_lastWrite.fdsk
                                                         : nullptr;
    try {
        item.deviceValue = item.writeOperation(servicePort, _individualAddress, bytes);
    } catch (const Poco::Exception& e) {
        // An unknown outcome records the intended value as uncertain. A known failure leaves the
        // record as write() cleared it, and success records the value the write operation
        // returned.
        if (wentIn && isOutcomeUnknown(e))
            *wentIn = {item.value, true};
        throw;
    }
    if (wentIn)
        *wentIn = {item.deviceValue, false};
}

// Marks both the serial number and the FDSK as uncertain, with the values the plan would write; a
// value is empty when it was not planned.
TargetDevice::WriteOutcome TargetDevice::unknownWriteOutcome(const std::set<std::string>& selection) const
{
    const WritePlan plan = planWrite(selection);
    WriteOutcome outcome;
    outcome.serialNumber = {valueWritten(plan, SerialNumberItem), true};
    outcome.fdsk = {valueWritten(plan, FdskItem), true};
    return outcome;
}

Bytes TargetDevice::valueWritten(const WritePlan& plan, int id) const
{
    // Returns a value only when the item exists and its row is in the plan.
    if (!hasItem(id) || std::find(plan.rows.begin(), plan.rows.end(), rowOfItem(id)) == plan.rows.end())
        return {};
    return itemById(id).value;
}

Bytes TargetDevice::moduleSerialNumber(
    const vormek::services::ServicePort::Ptr& servicePort, std::exception_ptr& failure) const
{
    // With no serial number item or reader, the result is empty and failure stays unset.
    if (!hasItem(SerialNumberItem) || !itemById(SerialNumberItem).readOperation)
        return {};
    try {
        return itemById(SerialNumberItem).readOperation(servicePort, _individualAddress);
    } catch (const std::exception&) {
        // A closed interface throws out of here instead of being recorded as the read's failure.
        endIfPortClosed(servicePort->getKnxPort());
        failure = std::current_exception();
        return {};
    }
}

TargetDevice::WritePlan TargetDevice::planWrite(const std::set<std::string>& selection) const
{
    WritePlan plan;
    if (_writeNewKeyOemProd) {
        if (hasProductionInterface())
            plan.newKeyOemProd = true;
        else
            plan.leftOut.push_back({NewKeyOemProdName,
                fmt::format("the module has no production interface (production version {})", _productionVersion)});
    }
    for (std::size_t row = 0; row < _items.size(); ++row) {
        const ConfigurationItem& item = _items[row];
        // The selection is matched by item name.
        if (!selection.count(item.name))
            continue;
        if (!item.writable || !item.writeOperation)
            plan.leftOut.push_back({item.name, "it cannot be written"});
        else if (item.isFdskLockState() && item.value != Bytes{0x01})
            plan.leftOut.push_back({item.name, "the lock is written only to lock (01)"});
        else
            plan.rows.push_back(row);
    }
    if (_writeNewKey) {
        if (_useAuthorize)
            plan.newKey = true;
        else
            plan.leftOut.push_back({NewKeyName, "\"Use authorize\" is off"});
    }
    return plan;
}

void TargetDevice::writeNewKeyOemProd(const vormek::services::ServicePort::Ptr& servicePort) const
{
    try {
        cmdAuthorize(servicePort, _individualAddress, production::SetKeyCommand, _newKeyOemProd);
    } catch (const Poco::Exception& e) {
        // Only an unknown outcome is retold; other failures pass on unchanged.
        if (isOutcomeUnknown(e))
            throw KeyMayHaveChangedException(keyMayHaveChanged("production key", e), e);
        throw;
    }
}

void TargetDevice::writeNewKey(const vormek::services::ServicePort::Ptr& servicePort) const
{
    vormek::services::KeyWrite keyWrite(servicePort);
    keyWrite.setConnectionOriented(true);
    try {
        keyWrite.call(_individualAddress, NewKeyLevel, _newKey);
    } catch (const Poco::Exception& e) {
        // Whatever the module may have answered before, the last word is that nothing tells.
        if (isOutcomeUnknown(e))
            throw KeyMayHaveChangedException(
                keyMayHaveChanged(fmt::format("key of access level {}", NewKeyLevel), e), e);
        // A failure with an answered level becomes KeyNotChangedException; with no level answered,
        // the failure passes on as it is.
        const std::optional<unsigned char> answered = answeredLevel(keyWrite);
        if (!answered)
            throw;
        throw KeyNotChangedException(keyNotChanged(*answered), e);
    }
    // The module names the level whose key it wrote.
    const std::optional<unsigned char> answered = answeredLevel(keyWrite);
    // Even a successful call counts as a failure unless it names level 1. For example, 0xFF
    // becomes a refusal.
    if (answered != NewKeyLevel)
        throw KeyNotChangedException(answered ? keyNotChanged(*answered) : "the module's answer names no level");
}

void TargetDevice::write(const KnxPortPtr& port, const std::set<std::string>& selection, bool allDevices,
    const StepReport& report, const ModuleCheck& moduleCheck)
{
    // Cleared first, so a record never holds what an earlier write left.
    _lastWrite = {};
    const bool remote = isRemote(port);
    vormek::services::ServicePortManager manager(port, remote);
    const auto servicePort = manager.getServicePort();

    identify(servicePort, allDevices);

    const WritePlan plan = planWrite(selection);

    if (hasProductionInterface()) {
        authorizeProduction(servicePort);
    } else if (_useAuthorize) {
        const unsigned char level = authorize(servicePort);
        // Levels 0 and 1 go on; for example, 2 stops the write before anything is sent.
        if (level > 1)
            throw Poco::Exception(fmt::format(
                "Maybe wrong access key. Access level 1 (device manufacturer) is needed. (got: {})", level));
    }
    // The connection number is taken right after authorisation, which the steps are later compared
    // against.
    const AuthorisedConnection authorised(servicePort, _individualAddress, hasProductionInterface() || _useAuthorize);
    std::exception_ptr serialNumberRead;

    // Which module takes a serial number or an FDSK: it tells its serial number once it is
    // authorised, before anything is written into it.
    if (!valueWritten(plan, SerialNumberItem).empty() || !valueWritten(plan, FdskItem).empty()) {
        // Read once the module is authorised and before any step, so moduleCheck sees the module
        // that would take the values.
        _lastWrite.moduleSerialNumber = moduleSerialNumber(servicePort, serialNumberRead);
        if (serialNumberRead)
            _lastWrite.moduleSerialNumberFailure = failureText(serialNumberRead);
        // A module that did not tell is asked about only while the connection stands; once it has
        // ended, the first step says so.
        const bool connectionLost = serialNumberRead && authorised.ended();
        // moduleCheck gets an empty serial number when the read failed. It is skipped once the
        // connection has ended, so the first step throws ConnectionEndedException instead.
        if (moduleCheck && !connectionLost && !moduleCheck(_lastWrite.moduleSerialNumber))
            throw AnotherModuleException(_lastWrite.moduleSerialNumber.empty()
                    ? std::string("its serial number cannot be read; nothing was written")
                    : "it holds serial number " + serialNumberText(_lastWrite.moduleSerialNumber)
                        + "; nothing was written");
    }

    // Each step goes out only on the connection that was authorised.
    WriteSteps steps(plan.rows.size() + (plan.newKeyOemProd ? 1 : 0) + (plan.newKey ? 1 : 0), report,
        [&] { authorised.check(serialNumberRead); });

    // Steps run in this order: the production key, the planned items in row order, and the key of
    // access level 1 last.
    if (plan.newKeyOemProd)
        steps.run(NewKeyOemProdName, [&] { writeNewKeyOemProd(servicePort); });

    for (std::size_t row : plan.rows)
        steps.run(_items[row].name, [&] { writeItem(servicePort, row); });

    if (plan.newKey)
        steps.run(NewKeyName, [&] { writeNewKey(servicePort); });
}

}  // namespace talvo
