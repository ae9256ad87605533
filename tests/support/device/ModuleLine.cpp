/*
 * Sets up a scripted cEMI interface as a TP interface and carries telegrams between it and the
 * attached modules. The constructor fills in what a port's open reads and installs carry as the
 * interface's bus, so each request reaches every module with no sender. Attach gives a module
 * transmit and detach callbacks bound to this line; detach and the destructor clear them again,
 * outside the lock.
 */
#include "ModuleLine.h"

#include "SimulatedModule.h"
#include "support/ScriptedInterface.h"

#include <algorithm>

namespace talvo::test {

namespace {

constexpr unsigned short InterfaceAddress = 0x11FF;
constexpr unsigned short TpMaskVersion = 0x07B0;

// Interface objects and properties a port's open reads.
constexpr unsigned short DeviceObject = 0;
constexpr unsigned short CEmiServerObject = 8;
constexpr unsigned char PidSerialNumber = 11;
constexpr unsigned char PidMediumType = 51;
constexpr unsigned char PidCommMode = 52;
constexpr unsigned char PidMaxApduLength = 56;

constexpr unsigned short MediumTp1 = 0x0002;

}  // namespace

ModuleLine::ModuleLine(ScriptedInterface& interface, unsigned short maxApduLength)
    : _interface(interface)
{
    _interface.setMaskVersion(TpMaskVersion);
    _interface.setProperty(CEmiServerObject, PidCommMode, {0x00});
    _interface.setProperty(CEmiServerObject, PidMediumType,
        {static_cast<unsigned char>(MediumTp1 >> 8), static_cast<unsigned char>(MediumTp1)});
    _interface.setProperty(DeviceObject, PidMaxApduLength,
        {static_cast<unsigned char>(maxApduLength >> 8), static_cast<unsigned char>(maxApduLength)});
    _interface.setProperty(DeviceObject, PidSerialNumber, {0x00, 0xC5, 0x11, 0xFF, 0x00, 0x01});
    _interface.setIndividualAddress(InterfaceAddress);
    // The bus returns whether any module acknowledged, from which the interface confirms the
    // request positively or negatively.
    _interface.setBus([this](const Bytes& telegram) { return carry(telegram, nullptr); });
}

ModuleLine::~ModuleLine()
{
    std::vector<SimulatedModule*> modules;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Swapping under the lock empties the list first; the callbacks are then cleared without
        // the lock, for the same reason as in detach.
        modules.swap(_modules);
    }
    for (SimulatedModule* module : modules) {
        module->setDetach({});
        module->setTransmit({});
    }
    _interface.setBus({});
}

void ModuleLine::attach(SimulatedModule& module)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A second attach is ignored, so a module never takes one telegram twice.
        if (std::find(_modules.begin(), _modules.end(), &module) != _modules.end())
            return;
        _modules.push_back(&module);
    }
    module.setTransmit([this, &module](const Bytes& telegram) { carry(telegram, &module); });
    module.setDetach([this, &module] { detach(module); });
}

void ModuleLine::detach(SimulatedModule& module)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _modules.erase(std::remove(_modules.begin(), _modules.end(), &module), _modules.end());
    }
    // Outside the line's lock: it waits for a transmission of the module that may be on its way here.
    module.setDetach({});
    module.setTransmit({});
}

void ModuleLine::inject(const Bytes& cemiLData)
{
    carry(cemiLData, nullptr);
    // Carry with no sender does not indicate, so an injected telegram is indicated here.
    _interface.indicate(cemiLData);
}

bool ModuleLine::carry(const Bytes& telegram, const SimulatedModule* sender)
{
    bool acknowledged = false;
    {
        // Held while the modules take the telegram, so none is detached (and destroyed) meanwhile.
        std::lock_guard<std::mutex> lock(_mutex);
        for (SimulatedModule* module : _modules) {
            if (module == sender)
                continue;
            // The call stands first in the expression, so every module is asked even after one has
            // acknowledged.
            acknowledged = module->acknowledges(telegram) || acknowledged;
            module->receive(telegram);
        }
    }
    // Only a module's transmission becomes an L_Data.ind; the interface's own request is not
    // echoed back to it.
    if (sender)
        _interface.indicate(telegram);
    return acknowledged;
}

}  // namespace talvo::test
