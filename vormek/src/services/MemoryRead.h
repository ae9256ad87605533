// MemoryRead: reads up to 63 bytes of a KNX device's memory from a 16-bit address (A_Memory_Read,
// answered by A_Memory_Response) and checks that the answer covers exactly the asked range. It
// runs as a child of another service (the programming-mode switch, the device identity
// procedure, MemoryWrite's read-back), on the parent's service port with the parent's inputs. The
// exchange and the answer checks are shared with MemoryWrite (services/MemoryExchange.h).
#pragma once

#include "services/DeviceService.h"
#include "services/MemoryExchange.h"

#include <memory>
#include <vector>

namespace vormek::services {

class MemoryRead : public DeviceService
{
public:
    using Ptr = std::shared_ptr<MemoryRead>;

    // The answer of the last run: its address, count and bytes.
    class ServiceOutput : public memory::Output
    {
    public:
        using memory::Output::Output;

        unsigned int getAddress() const;
    };

    // A child of another service: the same port, and the parent's inputs over the defaults.
    explicit MemoryRead(const Service& parent);

    // Stores the target, the address and the byte count and runs the service; the result is that
    // of the run. InvalidInputParameterException (0x2005) for an address beyond 0xFFFF or a count
    // outside 1 to the most one APDU carries; NegativeResponseException (0x200E) when the device
    // refuses; DeviceErrorException (0x2006) when the answer is for another address, another count,
    // or carries another number of bytes than its count; the transaction's exceptions.
    bool call(unsigned short individualAddress, unsigned int address, unsigned char number);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;
};

}  // namespace vormek::services
