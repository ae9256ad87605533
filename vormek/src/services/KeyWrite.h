// KeyWrite: sets the key of one access level in a device (A_Key_Write, answered by A_Key_Response).
// The device answers with the level whose key it wrote: 0xFF means it refused the write
// (NegativeResponseException), another level than the one asked for is a DeviceErrorException
// "Access level mismatch". A cancel once the request went to the port is
// CancelledAfterWriteException; a request that went out and learned nothing (no answer, no
// acknowledgement, the connection ended) is WriteOutcomeUnknownException: the device may hold the
// new key. Neither the exception texts nor the log ever carry the key itself.
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>

namespace vormek::services {

class KeyWrite : public DeviceService
{
public:
    using Ptr = std::shared_ptr<KeyWrite>;

    // The level the device answered with in the last run (kept also when the run failed on it).
    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned char getLevel() const;
    };

    explicit KeyWrite(std::shared_ptr<ServicePort> port);

    // Stores "input.IndividualAddress", "input.Level" and "input.Key" and runs the service; the
    // result is that of the run.
    bool call(unsigned short individualAddress, unsigned char level, unsigned int key);

    ServiceOutput output() const { return ServiceOutput(*this); }

    bool execute() override;
};

}  // namespace vormek::services
