// ReadDeviceId: tells whether the device at an individual address is one of the maker's modules
// and, if so, which one. The application runs it first when it reads a module.
//
// It runs other services as child services on its own port, all connection-oriented: the device
// descriptor read (a protected device ends the procedure with an exception), then the maker's
// identification property (object 0, property 252: element 1 must equal the property reference,
// element 2 carries the device id and the variant), and, for modules that do not answer that
// property, a memory read compared with the memory reference. A read that fails on the device's
// side (its refusal, no answer in time, an answer that cannot be one: isDeviceFailure,
// DeviceFailure.h) decides the path: the memory read after a failed property read, "not
// identified" after a failed memory read. Any other failure of a read (a cancel, a close, a lost
// connection, a fault of the interface or the line) says nothing about the device and ends the
// procedure with its exception. The results are plain members, read through state, deviceId and
// deviceVariant.
#pragma once

#include "services/DeviceService.h"

#include <memory>
#include <optional>
#include <vector>

namespace vormek::services::procedures {

class ReadDeviceId : public DeviceService
{
public:
    using Ptr = std::shared_ptr<ReadDeviceId>;
    using Bytes = std::vector<unsigned char>;

    static constexpr int StateIdentified = 1;
    static constexpr int StateNotIdentified = 3;

    // The identification property of the maker's modules.
    static constexpr unsigned char IdObjectIndex = 0;
    static constexpr unsigned char IdPropertyId = 252;
    // The identification block in the memory of modules without that property, and the device id
    // such a module has.
    static constexpr unsigned short IdMemoryAddress = 0xB625;
    static constexpr unsigned short MemoryIdentifiedDeviceId = 0x0C29;

    // Element 1 of the identification property of every maker's module (10 bytes).
    static const Bytes PropertyReference;
    // The identification block in memory of the modules without that property (6 bytes).
    static const Bytes MemoryReference;

    explicit ReadDeviceId(std::shared_ptr<ServicePort> port);

    // Stores "input.IndividualAddress" and runs the procedure; the result is that of the run.
    bool call(unsigned short individualAddress);

    // The results of the last run: StateIdentified or StateNotIdentified, and the device id and
    // variant (0 unless identified).
    int state() const { return _state; }
    unsigned short deviceId() const { return _deviceId; }
    unsigned char deviceVariant() const { return _deviceVariant; }

    bool execute() override;

private:
    // How the property path ended.
    enum class PropertyAnswer
    {
        Identified,
        // Element 1 differs from the property reference: not one of the maker's modules.
        OtherDevice,
        // No usable answer: the memory path has its turn.
        Failed,
    };

    // Reads the descriptor; NegativeResponseDeviceProtectedException for a protected device.
    void checkNotProtected();
    // A read of an element that fails on the device's side and a too short element 2 end as Failed.
    PropertyAnswer identifyByProperty();
    // A read that fails on the device's side leaves the device not identified.
    void identifyByMemory();
    // The element; nothing when the read fails on the device's side. Any other failure is thrown.
    std::optional<Bytes> readIdProperty(unsigned short startIndex);

    int _state = StateNotIdentified;
    unsigned short _deviceId = 0;
    unsigned char _deviceVariant = 0;
};

}  // namespace vormek::services::procedures
