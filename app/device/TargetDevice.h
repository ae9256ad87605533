// TargetDevice: the application's record of the one module being configured: its individual
// address, what the identification found out about it, the keys the user entered for it, and its
// configuration items. The configuration model owns one for the whole run; reading and writing the
// module are operations of it.
//
// A procedure runs on the open KNX interface it is given: it builds one service port manager on it
// (through the interface's cEMI local transport layer when the module is the interface's own
// device, isRemote) and every service of the procedure shares that protocol stack until it returns.
// Every call blocks until the module has answered. One thread at a time: the configuration model
// runs a procedure on a copy of its record, off the GUI thread, and takes its results back
// (takeResultsOf) on the GUI thread; the copy tells it the identification as soon as it is made
// (setIdentificationReport, called on the procedure's thread).
#pragma once

#include "access/core/KnxPort.h"
#include "app/device/ConfigurationItem.h"

#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talvo {

enum class IdentificationState
{
    NotRead = 0,
    Identified = 1,
    AcceptedUnidentified = 2,
    Unidentified = 3,
};

// Device-type codes of the modules.
namespace device_type {
constexpr unsigned short Series5A = 0x05A0;
constexpr unsigned short Series5BFirst = 0x05B0;
constexpr unsigned short Series5BLast = 0x05BF;
}  // namespace device_type

class TargetDevice
{
public:
    using KnxPortPtr = vormek::access::KnxPort::Ptr;
    // Reports a procedure's progress, steps done of the steps it has; called on the thread that
    // runs the procedure.
    using StepReport = std::function<void(std::size_t done, std::size_t total)>;

    unsigned short getIndividualAddress() const { return _individualAddress; }
    // A different address forgets the identification.
    void setIndividualAddress(unsigned short address);
    IdentificationState getState() const { return _state; }
    unsigned short getDeviceId() const { return _deviceId; }
    unsigned char getVariant() const { return _variant; }
    unsigned short getProductionVersion() const { return _productionVersion; }
    bool isSecuritySupportedModule() const { return _securitySupported; }

    bool getUseAuthorize() const { return _useAuthorize; }
    void setAuthorize(bool use, unsigned int key);
    void setNewKey(bool write, unsigned int key);
    void setAuthorizeKeyOemProd(const Bytes& key);
    bool getWriteNewKeyOemProd() const { return _writeNewKeyOemProd; }
    const Bytes& getNewKeyOemProd() const { return _newKeyOemProd; }
    void setNewKeyOemProd(bool write, const Bytes& key);

    const std::vector<ConfigurationItem>& getItems() const { return _items; }
    // Drops the items and the identification (not the address, not the keys).
    void clearItems();
    bool hasItem(int id) const;
    // "Configuration item with the id not found" for id 0 or an absent id.
    ConfigurationItem& itemById(int id);
    const ConfigurationItem& itemById(int id) const;
    // Row of the first item with the id; 0 when absent (test hasItem first).
    std::size_t rowOfItem(int id) const;
    ConfigurationItem& itemAt(std::size_t row);
    const ConfigurationItem& itemAt(std::size_t row) const;
    void setItemValue(std::size_t row, const Bytes& value);

    // Appends a readable, writable device-object item whose operations follow the production version.
    ConfigurationItem& addDeviceInfoItem(const std::string& name, unsigned char objectIndex, unsigned char propertyId,
        bool incrementable);
    // Appends "FDSK", "ETS certificate" and, without production interface, "FDSK write lock state".
    void addFdskItems();

    // Called by read and write on the thread that runs them as soon as they have identified the
    // module (before the model check), with what they found out; a copy of the record keeps it.
    using IdentificationReport =
        std::function<void(IdentificationState state, unsigned short deviceId, unsigned char variant)>;
    void setIdentificationReport(IdentificationReport report) { _identificationReport = std::move(report); }
    // Takes an identification as a procedure reported it.
    void setIdentification(IdentificationState state, unsigned short deviceId, unsigned char variant);

    // The module is reached through the interface's local transport layer only when it is the
    // interface's own device.
    bool isRemote(const KnxPortPtr& port) const;
    // Identifies the module (state, device id, variant).
    void readDeviceId(const vormek::services::ServicePort::Ptr& servicePort);
    // "\nDevice is not a KNX KIVO Module 5Ax, 5Bx or 5Cx" unless a 5Ax or 5Bx module or accepted.
    void checkModel() const;
    bool isSecuritySupported(const vormek::services::ServicePort::Ptr& servicePort) const;

    // Identifies the module, builds its items, authorises and reads every readable item (a step
    // each). An item that cannot be read keeps its error text and the read goes on. allDevices
    // accepts modules that are not identified.
    void read(const KnxPortPtr& port, bool allDevices, const StepReport& report = {});
    // What a write of the selection sends, in this order, and what it leaves out of what was asked,
    // each with the reason: the new production key of a module without production interface, the
    // lock at any value but 0x01, items that cannot be written, the new A_Authorize key without
    // "Use authorize".
    struct WritePlan
    {
        struct LeftOut
        {
            std::string name;
            std::string reason;
        };

        bool newKeyOemProd = false;
        std::vector<std::size_t> rows;
        bool newKey = false;
        std::vector<LeftOut> leftOut;
    };
    WritePlan planWrite(const std::set<std::string>& selection) const;
    // The names under which the steps and the write log name the two keys a write can change.
    static const char* const NewKeyOemProdName;
    static const char* const NewKeyName;

    // Whether the write may go on into the module that answers with this serial number (empty when
    // its serial number cannot be read); called on the thread that runs the write.
    using ModuleCheck = std::function<bool(const Bytes& moduleSerialNumber)>;
    // Identifies the module again, authorises and writes what planWrite gives, a step each: the new
    // production key, the items in list order (the lock with the "FDSK" value) and the new
    // A_Authorize key, which counts as written only when the module answers with its level (a
    // refusal is KeyNotChangedException; a key, either of them, that went out without an outcome is
    // KeyMayHaveChangedException: the module may hold the new key). A write of the serial number or
    // the FDSK first reads the serial number the module holds, and stops with AnotherModuleException
    // before it writes anything when the module check refuses that module. The module grants the
    // access of an authorisation for the transport connection it was given on: once that
    // connection has ended, the next step is not sent and stops the write with
    // ConnectionEndedException, which says what came before (the serial number read's failure); the
    // module check is not asked once a serial number read failed with the connection ended.
    // The first failure ends the write with WriteStoppedException, which names the step and those
    // done before it, a step whose outcome is not known as one that may have been written; written
    // items keep their new deviceValue. Its record is kept as lastWriteOutcome, also when it fails.
    void write(const KnxPortPtr& port, const std::set<std::string>& selection, bool allDevices,
        const StepReport& report = {}, const ModuleCheck& moduleCheck = {});
    // The record of a write as far as the module's serial number and FDSK go: what went into the
    // module (or may have: sent without an outcome, so the module may hold it or still what it
    // held) and the serial number the module answered with before anything was written. The
    // certificate, the write log, the window's box and the run's memory of written modules follow
    // from it alone, never from the table's rows, which may hold what another module took.
    struct WriteOutcome
    {
        // A value that went into the module, as the module then holds it; empty when none went.
        struct WentIn
        {
            Bytes value;
            bool mayHaveBeenWritten = false;

            bool any() const { return !value.empty(); }
            bool unknown() const { return any() && mayHaveBeenWritten; }
        };

        WentIn serialNumber;
        WentIn fdsk;
        // Empty when it was not asked for (the write carried neither) or could not be read.
        Bytes moduleSerialNumber;
        // Why the module's serial number is not known when it was asked for: what ended its read
        // (a refusal, no answer, an answer that is no serial number); empty otherwise.
        std::string moduleSerialNumberFailure;

        // The serial number the module holds, or may hold, after the write: the one that went in,
        // else the one it answered with before; empty when neither is known.
        const Bytes& heldSerialNumber() const
        {
            return serialNumber.any() ? serialNumber.value : moduleSerialNumber;
        }
        bool mayHaveBeenWritten() const { return serialNumber.unknown() || fdsk.unknown(); }
    };
    // Of the last write on this record; empty before the first.
    const WriteOutcome& lastWriteOutcome() const { return _lastWrite; }
    // What a write of the selection that was not waited for may have done: any serial number or
    // FDSK it was to write may have been written, into a module whose serial number is not known.
    WriteOutcome unknownWriteOutcome(const std::set<std::string>& selection) const;
    // The value that the write of the selection puts into the item with the id; empty when it
    // writes no such item.
    Bytes valueWritten(const WritePlan& plan, int id) const;
    // Takes what a procedure on a copy of this record found out: the identification, the
    // production version, the security object and the items. The address and the keys stay.
    void takeResultsOf(TargetDevice&& procedure);
    // Whether write sends the new A_Authorize key (it needs "Use authorize" too).
    bool writesNewKey() const { return _useAuthorize && _writeNewKey; }

private:
    bool hasProductionInterface() const;
    void authorizeProduction(const vormek::services::ServicePort::Ptr& servicePort) const;
    // A_Authorize with the access key; the level the module granted.
    unsigned char authorize(const vormek::services::ServicePort::Ptr& servicePort) const;
    // Writes the item of the row and keeps in _lastWrite what of the serial number or the FDSK
    // reached the module.
    void writeItem(const vormek::services::ServicePort::Ptr& servicePort, std::size_t row);
    void writeNewKey(const vormek::services::ServicePort::Ptr& servicePort) const;
    void writeNewKeyOemProd(const vormek::services::ServicePort::Ptr& servicePort) const;
    // The serial number the module holds; empty when it cannot be read, and then why in failure.
    Bytes moduleSerialNumber(const vormek::services::ServicePort::Ptr& servicePort, std::exception_ptr& failure) const;
    // readDeviceId, the acceptance with allDevices, the identification report, the model check.
    void identify(const vormek::services::ServicePort::Ptr& servicePort, bool allDevices);

    unsigned short _individualAddress = 0;
    IdentificationState _state = IdentificationState::NotRead;
    unsigned short _deviceId = 0;
    unsigned char _variant = 0;
    unsigned short _productionVersion = 0;
    bool _securitySupported = false;
    std::vector<ConfigurationItem> _items;
    bool _useAuthorize = false;
    unsigned int _authorizeKey = 0;
    bool _writeNewKey = false;
    unsigned int _newKey = 0;
    Bytes _authorizeKeyOemProd;
    bool _writeNewKeyOemProd = false;
    Bytes _newKeyOemProd;
    WriteOutcome _lastWrite;
    IdentificationReport _identificationReport;
};

}  // namespace talvo
