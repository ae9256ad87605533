// KivoModule: turns a SimulatedModule into one of the maker's object-server modules as the
// configuration tool meets them: the identification property (252) or memory block, the device
// data of the device object, and, by profile, the security object (object type 17: description,
// FDSK write function property 250, lock function property 201) and the production interface
// (object type 0xC388: version property 25, authorisation function property 51, item function
// property 53).
//
// The function properties keep their state here (FDSK, lock, production key and items) under a
// lock of their own, because the module runs their handlers on its thread with its own lock held.
// Fault switches make the FDSK commands answer with a non-zero return code or a wrong echo,
// losingSerialNumberAnswer loses one of the module's answers that carry its serial number,
// refusingSerialNumberReads makes the module refuse to tell it, and answeringSerialNumberReadsWith
// makes it answer with bytes that are none. Works
// on any attachment (ModuleBus, KnxdModule).
#pragma once

#include "support/device/SimulatedModule.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace talvo::test {

enum class KivoProfile
{
    Module5A0,      // 0x05A0 variant 1, security object
    Module5B0,      // 0x05B0 variant 0, no security object, no production interface
    Module5B01,     // 0x05B0 variant 1, security object, production version as given
    Unidentified,   // property 252 names another maker
    MemoryFallback, // no property 252, memory identification (device id 0x0C29)
};

class KivoModule
{
public:
    using Bytes = std::vector<unsigned char>;

    // The device data every profile starts with.
    static const Bytes ManufacturerId;
    static const Bytes ManufacturerData;
    static const Bytes OrderInfo;
    static const Bytes HardwareType;
    static const Bytes SerialNumber;
    // The A_Authorize key of access level 1 (device data writes need it) and the production key.
    static constexpr unsigned int AccessKey = 0x11223344;
    static const Bytes OemKey;

    // Sets the module up; productionVersion only counts for Module5B01 (0x0800 and up: items through
    // the production interface, which answers only after authorisation with the production key).
    KivoModule(SimulatedModule& module, KivoProfile profile, unsigned short productionVersion = 0);

    // What the module holds: a device datum by property id (through the production interface from
    // version 0x0800 on), the FDSK, the lock and the production key.
    Bytes deviceData(unsigned char propertyId) const;
    Bytes fdsk() const;
    bool locked() const;
    Bytes oemKey() const;

    // Faults of the FDSK commands: answer with this return code, or with a wrong echo byte. The
    // wrong echo also goes with the production items (read and write) and the new production key.
    void setFdskReturnCode(unsigned char returnCode);
    void setWrongEcho(bool wrong);
    // A Faults::tamperAnswer that loses the nth answer (from 1) of the module that carries its
    // serial number (the device object's property 11, or the production item's read) on the line,
    // with the module's repetitions of it, and hands every other answer to `others` (when given).
    static std::function<bool(Bytes& telegram)> losingSerialNumberAnswer(
        unsigned int nth, std::function<bool(Bytes& telegram)> others = {});
    // A Faults::tamperAnswer that turns every answer to a read of the serial number (the device
    // object's property 11) into a refusal (no elements), and hands every other answer to `others`
    // (when given).
    static std::function<bool(Bytes& telegram)> refusingSerialNumberReads(std::function<bool(Bytes& telegram)> others = {});
    // A Faults::tamperAnswer that answers every read of the serial number (the device object's
    // property 11) with these bytes in place of the serial number, and hands every other answer to
    // `others` (when given).
    static std::function<bool(Bytes& telegram)> answeringSerialNumberReadsWith(
        Bytes answer, std::function<bool(Bytes& telegram)> others = {});
    // Every command the production interface's authorisation property received (command bytes).
    std::vector<unsigned char> authorizeCommands() const;

private:
    struct State;
    void addSecurityObject();
    void addProductionInterface(unsigned short productionVersion);

    SimulatedModule& _module;
    bool _productionInterface = false;
    std::shared_ptr<State> _state;
};

}  // namespace talvo::test
