// SwitchProgMode: switches the programming mode of a KNX device on or off over the bus by changing
// bit 0 of the device's programming-mode byte and keeping its other bits. The application switches
// a module's programming mode off with it after programming the module's individual address.
//
// A device keeps that byte either in a property (object 0, property 54, a bit set of 8 bits) or in
// memory (address 0x0060, where bit 7 is an even-parity bit over bits 0 to 6). The realisation type
// says which: given by the caller, taken from the device's mask version, or found by trying the
// property first and the memory after it, the memory when the property read fails on the device's
// side (the device refuses it, does not answer it in time, or answers with no one-byte value:
// isDeviceFailure, DeviceFailure.h). The byte is read, changed and written back, verified, by the
// property, memory and descriptor services run as child services; after a successful run
// "input.RealisationType" holds the way that was used, for the next run of the same object (a
// failed run leaves it as it was).
//
// Every other failure of a child ends the run with the child's exception, and so does any other
// failure of the property read: a cancel, a close, a lost connection, or a fault of the interface
// or the line (a negative or, connectionless, no L_Data.con, an error of the port's send). It is
// never taken for a device without the property, so nothing is read from or written to the memory
// of a device that may keep the byte in its property. A cancel before the write leaves the device
// as it was (OperationCancelledException); one once the write request went to the port is
// CancelledAfterWriteException, since the device may have switched.
#pragma once

#include "services/DeviceService.h"

#include <memory>

namespace vormek::services {

class SwitchProgMode : public DeviceService
{
public:
    using Ptr = std::shared_ptr<SwitchProgMode>;

    // Values of "input.RealisationType".
    enum RealisationType : unsigned int
    {
        // Try the property, then the memory.
        RealisationUnknown = 0,
        RealisationByProperty = 1,
        RealisationByMemory = 2,
        // Found from the device's mask version.
        RealisationFromMaskVersion = 3,
    };

    static constexpr unsigned char ProgModeObjectIndex = 0;
    static constexpr unsigned char ProgModePropertyId = 54;
    static constexpr unsigned short ProgModePropertyStartIndex = 1;
    static constexpr unsigned short ProgModeMemoryAddress = 0x0060;

    explicit SwitchProgMode(std::shared_ptr<ServicePort> port);

    // Stores the inputs and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, bool enableProgMode, unsigned int realisationType);

    // The memory form of a programming-mode byte: bits 0 to 6 kept, bit 7 set exactly when they
    // hold an odd number of ones.
    static unsigned char withParity(unsigned char byte);

    // The device service's checks, then a realisation type other than 0 to 3.
    void check() override;
    bool execute() override;

private:
    unsigned int realisationType() const;
    void setRealisationType(unsigned int type);
    // The realisation type of the device's mask version (NegativeResponseDeviceProtectedException
    // for a protected device, RealisationUnknown for a mask version without one).
    unsigned int realisationFromMaskVersion();
    unsigned char readByProperty();
    unsigned char readByMemory();
    // Reads the byte the way the realisation type says; RealisationUnknown becomes the way that
    // worked.
    unsigned char readCurrent(unsigned int& type);
    void writeByProperty(unsigned char byte);
    void writeByMemory(unsigned char byte);
};

}  // namespace vormek::services
