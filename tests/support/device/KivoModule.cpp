/*
 * Sets a SimulatedModule up to answer like one of several device profiles and adds function
 * properties whose behaviour lives in a State shared with the accessors. The constructor writes
 * the identification (as a property, or in memory for MemoryFallback), the key and the device
 * data, then the security object and the production interface as the profile asks. The
 * function-property lambdas hold only a weak_ptr to the State and lock its mutex, so tests can
 * read or change it while the module answers. The static helpers return telegram filters that drop
 * or rewrite answers carrying the serial number, then hand each telegram on to others.
 */
#include "support/device/KivoModule.h"

#include "services/procedures/ReadDeviceId.h"
#include "support/device/CemiLData.h"


namespace talvo::test {

namespace {

using Bytes = KivoModule::Bytes;
using vormek::services::procedures::ReadDeviceId;

constexpr unsigned char DeviceObject = 0;
constexpr unsigned short SecurityObjectType = 17;
constexpr unsigned short ProductionObjectType = 0xC388;
// Return codes of the function properties.
constexpr unsigned char Success = 0x00;
constexpr unsigned char CommandImpossible = 0xF3;
constexpr unsigned char AccessDenied = 0xFC;

// Device data properties and their production item numbers.
const std::map<unsigned char, unsigned short> ProductionItems{{11, 2}, {12, 4}, {15, 6}, {19, 5}, {78, 3}};
constexpr unsigned short FdskItem = 1;

// The value is PropertyReference followed by one element of the same length. That element is zero
// except for the device id (big-endian) in bytes 2 and 3 and the variant in byte 4, so
// PropertyReference needs at least five bytes.
Bytes identification(unsigned short deviceId, unsigned char variant)
{
    Bytes value = ReadDeviceId::PropertyReference;
    Bytes element(value.size(), 0);
    element[2] = static_cast<unsigned char>(deviceId >> 8);
    element[3] = static_cast<unsigned char>(deviceId);
    element[4] = variant;
    value.insert(value.end(), element.begin(), element.end());
    return value;
}

}  // namespace

const Bytes KivoModule::ManufacturerId{0x00, 0xFA};
const Bytes KivoModule::ManufacturerData{0x01, 0x02, 0x03, 0x04};
const Bytes KivoModule::OrderInfo{0x4F, 0x52, 0x44, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
const Bytes KivoModule::HardwareType{0x00, 0x00, 0x00, 0x01, 0x02, 0x03};
const Bytes KivoModule::SerialNumber{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04};
const Bytes KivoModule::OemKey{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
    0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};

struct KivoModule::State
{
    mutable std::mutex mutex;
    Bytes fdsk = Bytes(16, 0x5A);
    bool locked = false;
    Bytes oemKey = KivoModule::OemKey;
    bool authorized = false;
    std::map<unsigned short, Bytes> items;
    unsigned char fdskReturnCode = Success;
    bool wrongEcho = false;
    std::vector<unsigned char> authorizeCommands;

    // With wrongEcho, answers carry the command with bit 7 flipped, e.g. 0x02 becomes 0x82.
    unsigned char echo(unsigned char command) const { return wrongEcho ? command ^ 0x80 : command; }
};

KivoModule::KivoModule(SimulatedModule& module, KivoProfile profile, unsigned short productionVersion)
    : _module(module)
    , _state(std::make_shared<State>())
{
    switch (profile) {
    case KivoProfile::Module5A0:
        _module.setProperty(DeviceObject, ReadDeviceId::IdPropertyId, identification(0x05A0, 1), 10, false);
        break;
    case KivoProfile::Module5B0:
        _module.setProperty(DeviceObject, ReadDeviceId::IdPropertyId, identification(0x05B0, 0), 10, false);
        break;
    case KivoProfile::Module5B01:
        _module.setProperty(DeviceObject, ReadDeviceId::IdPropertyId, identification(0x05B0, 1), 10, false);
        break;
    case KivoProfile::Unidentified: {
        Bytes other = identification(0x05A0, 1);
        // Flipping the first byte means the value no longer starts with PropertyReference.
        other[0] ^= 0xFF;
        _module.setProperty(DeviceObject, ReadDeviceId::IdPropertyId, other, 10, false);
        break;
    }
    case KivoProfile::MemoryFallback:
        _module.setMemory(ReadDeviceId::IdMemoryAddress, ReadDeviceId::MemoryReference);
        break;
    }

    _module.setKey(1, AccessKey);
    const std::map<unsigned char, Bytes> data{
        {12, ManufacturerId}, {19, ManufacturerData}, {15, OrderInfo}, {78, HardwareType}, {11, SerialNumber}};
    // Only Module5B01 from production version 0x0800 on keeps its device data as production items.
    // Module5B01 at 0x0700 gets plain properties, the version property and no production function
    // properties.
    _productionInterface = profile == KivoProfile::Module5B01 && productionVersion >= 0x0800;
    for (const auto& [propertyId, value] : data) {
        if (_productionInterface) {
            _state->items[ProductionItems.at(propertyId)] = value;
            continue;
        }
        _module.setProperty(DeviceObject, propertyId, value, 0);
        _module.setPropertyDescription(DeviceObject, propertyId, 0, 1, 15, 1);
    }

    if (profile == KivoProfile::Module5A0 || profile == KivoProfile::Module5B01)
        addSecurityObject();
    if (profile == KivoProfile::Module5B01)
        addProductionInterface(productionVersion);
}

void KivoModule::addSecurityObject()
{
    _module.setExtProperty(SecurityObjectType, 1, 1, {0x00, 0x11}, 2, false);
    // Once the State is gone, the lambdas answer CommandImpossible instead of touching it.
    std::weak_ptr<State> weak = _state;
    // Function 250 writes the FDSK. It acts only on a command with 18 data bytes whose second byte
    // is 0x02, and not while the module is locked. A return code other than Success is answered as
    // set and leaves the FDSK unchanged.
    _module.setExtFunctionProperty(SecurityObjectType, 1, 250, [weak](bool command, const Bytes& data) -> Bytes {
        auto state = weak.lock();
        if (!state || !command || data.size() != 18 || data[1] != 0x02)
            return {CommandImpossible};
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->locked)
            return {CommandImpossible};
        if (state->fdskReturnCode == Success)
            state->fdsk.assign(data.begin() + 2, data.end());
        return {state->fdskReturnCode, state->echo(0x02)};
    });
    // Function 201 with second byte 0x01: as a state read it reports the lock flag. As a command
    // it locks only when the remaining data equals the current FDSK and the return code is
    // Success.
    _module.setExtFunctionProperty(SecurityObjectType, 1, 201, [weak](bool command, const Bytes& data) -> Bytes {
        auto state = weak.lock();
        if (!state || data.size() < 2 || data[1] != 0x01)
            return {CommandImpossible};
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!command)
            return {Success, 0x01, static_cast<unsigned char>(state->locked ? 1 : 0)};
        if (Bytes(data.begin() + 2, data.end()) != state->fdsk)
            return {CommandImpossible};
        if (state->fdskReturnCode == Success)
            state->locked = true;
        return {state->fdskReturnCode, state->echo(0x01)};
    });
}

void KivoModule::addProductionInterface(unsigned short productionVersion)
{
    // The version property is set for every Module5B01; the function properties only when the
    // version enables the production interface.
    _module.setExtProperty(ProductionObjectType, 1, 25,
        {static_cast<unsigned char>(productionVersion >> 8), static_cast<unsigned char>(productionVersion)}, 2, false);
    if (!_productionInterface)
        return;
    std::weak_ptr<State> weak = _state;
    // Function 51 records every command byte, unknown ones too. Command 2 authorizes on a key
    // equal to the OEM key and clears authorization otherwise; 1 replaces the OEM key once
    // authorized; 3 ends authorization. Only command 1's echo follows wrongEcho.
    _module.setExtFunctionProperty(ProductionObjectType, 1, 51, [weak](bool command, const Bytes& data) -> Bytes {
        auto state = weak.lock();
        if (!state || !command || data.size() < 2)
            return {CommandImpossible};
        std::lock_guard<std::mutex> lock(state->mutex);
        const unsigned char cmd = data[1];
        const Bytes key(data.begin() + 2, data.end());
        state->authorizeCommands.push_back(cmd);
        switch (cmd) {
        case 2:
            state->authorized = key == state->oemKey;
            return state->authorized ? Bytes{Success, cmd} : Bytes{AccessDenied};
        case 1:
            if (!state->authorized)
                return {AccessDenied};
            state->oemKey = key;
            return {Success, state->echo(cmd)};
        case 3:
            state->authorized = false;
            return {Success, cmd};
        default:
            return {CommandImpossible};
        }
    });
    // Function 53 reads or writes a production item, numbered big-endian in data bytes 1 and 2,
    // and only while authorized. Item 1 is the FDSK itself, so writes and reads of it go to the
    // same value as functions 250 and 201. With wrongEcho the answer names the item number plus
    // one.
    _module.setExtFunctionProperty(ProductionObjectType, 1, 53, [weak](bool command, const Bytes& data) -> Bytes {
        auto state = weak.lock();
        if (!state || data.size() < 3)
            return {CommandImpossible};
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->authorized)
            return {AccessDenied};
        const unsigned short item = static_cast<unsigned short>(data[1] << 8 | data[2]);
        const unsigned short echoed = state->wrongEcho ? item + 1 : item;
        Bytes answer{Success, static_cast<unsigned char>(echoed >> 8), static_cast<unsigned char>(echoed)};
        if (command) {
            state->items[item].assign(data.begin() + 3, data.end());
            if (item == FdskItem)
                state->fdsk = state->items[item];
            return answer;
        }
        // operator[] adds an empty entry for an unknown item, so its read answers with the item
        // number and no data.
        const Bytes& value = item == FdskItem ? state->fdsk : state->items[item];
        answer.insert(answer.end(), value.begin(), value.end());
        return answer;
    });
}

// Counts answers carrying the serial number, either as a property read response or as a
// production-item answer for the serial number's item, and drops the nth.
std::function<bool(Bytes&)> KivoModule::losingSerialNumberAnswer(unsigned int nth, std::function<bool(Bytes&)> others)
{
    struct Count
    {
        std::mutex mutex;
        unsigned int seen = 0;
        // The answer lost, while the module repeats it (it sends nothing else meanwhile).
        Bytes lost;
    };
    auto count = std::make_shared<Count>();
    return [nth, others = std::move(others), count](Bytes& telegram) {
        const auto answer = CemiLData::parse(telegram);
        const Bytes tpdu = answer ? answer->tpdu : Bytes{};
        const unsigned short apci = tpdu::apciOf(tpdu);
        // A_PropertyValue_Response: object index, property id, ...
        const bool property = apci == 0x3D6 && tpdu.size() > 3 && tpdu[2] == DeviceObject && tpdu[3] == 11;
        // A_FunctionPropertyExtState_Response: object type (2), instance and property id (3),
        // return code, then the item number and, for a read, the item's data.
        const bool item = apci == 0x1D6 && tpdu.size() > 10 && (tpdu[2] << 8 | tpdu[3]) == ProductionObjectType
            && ((tpdu[5] & 0x0F) << 8 | tpdu[6]) == 53 && (tpdu[8] << 8 | tpdu[9]) == ProductionItems.at(11);
        {
            std::lock_guard<std::mutex> lock(count->mutex);
            // With nth 2, the first answer passes, and the second and its identical repetitions
            // are dropped. The first different telegram clears the lost answer and is checked and
            // passed on as usual.
            if (!count->lost.empty() && telegram == count->lost)
                return false;
            count->lost.clear();
            if ((property || item) && ++count->seen == nth) {
                count->lost = telegram;
                return false;
            }
        }
        return !others || others(telegram);
    };
}

namespace {

// A Faults::tamperAnswer that changes the elements of every answer to a read of the serial number
// (A_PropertyValue_Response: object index, property id, count and start, then the elements).
std::function<bool(Bytes&)> changingSerialNumberAnswers(
    std::function<void(Bytes& tpdu)> change, std::function<bool(Bytes&)> others)
{
    return [change = std::move(change), others = std::move(others)](Bytes& telegram) {
        auto answer = CemiLData::parse(telegram);
        if (answer && tpdu::apciOf(answer->tpdu) == 0x3D6 && answer->tpdu.size() > 6
            && answer->tpdu[2] == DeviceObject && answer->tpdu[3] == 11) {
            change(answer->tpdu);
            // encode recomputes the length byte for the changed TPDU, writes no additional
            // information and picks the frame type from the new size.
            telegram = answer->encode();
        }
        return !others || others(telegram);
    };
}

}  // namespace

std::function<bool(Bytes&)> KivoModule::refusingSerialNumberReads(std::function<bool(Bytes&)> others)
{
    return changingSerialNumberAnswers(
        [](Bytes& tpdu) {
            // No elements: a count of 0.
            tpdu.resize(6);
            // The count is the high nibble of byte 4, so 0x10 (count 1) becomes 0x00 and the start
            // bits stay.
            tpdu[4] &= 0x0F;
        },
        std::move(others));
}

std::function<bool(Bytes&)> KivoModule::answeringSerialNumberReadsWith(Bytes answer, std::function<bool(Bytes&)> others)
{
    return changingSerialNumberAnswers(
        [answer = std::move(answer)](Bytes& tpdu) {
            // Keeps the header with its count as sent and puts the given bytes in place of the
            // elements.
            tpdu.resize(6);
            tpdu.insert(tpdu.end(), answer.begin(), answer.end());
        },
        std::move(others));
}

Bytes KivoModule::deviceData(unsigned char propertyId) const
{
    // With the production interface, ProductionItems.at maps the property id to its item and
    // throws std::out_of_range for ids outside the map. A missing item gives empty bytes.
    if (!_productionInterface)
        return _module.getProperty(DeviceObject, propertyId);
    std::lock_guard<std::mutex> lock(_state->mutex);
    const auto found = _state->items.find(ProductionItems.at(propertyId));
    return found == _state->items.end() ? Bytes{} : found->second;
}

Bytes KivoModule::fdsk() const
{
    // The accessors lock the State mutex because the function-property lambdas may change the
    // State at the same time.
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->fdsk;
}

bool KivoModule::locked() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->locked;
}

Bytes KivoModule::oemKey() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->oemKey;
}

void KivoModule::setFdskReturnCode(unsigned char returnCode)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->fdskReturnCode = returnCode;
}

void KivoModule::setWrongEcho(bool wrong)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->wrongEcho = wrong;
}

std::vector<unsigned char> KivoModule::authorizeCommands() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->authorizeCommands;
}

}  // namespace talvo::test
