// IndividualAddressProgModeReadSingle: the individual address of the one device in programming
// mode. It runs an IndividualAddressProgModeRead as a child (with its own wait time, broadcast
// kind, time-out and hop count) and stores the single answer in "output.IndividualAddress";
// NoDeviceInProgModeException (0x2009) without answer, MoreDevicesInProgModeException (0x200A)
// with more than one (also one device answering twice). The application learns the address of
// the module to program with it.
#pragma once

#include "services/BroadcastService.h"
#include "services/ServiceOutput.h"

#include <memory>

namespace vormek::services {

class IndividualAddressProgModeReadSingle : public BroadcastService
{
public:
    using Ptr = std::shared_ptr<IndividualAddressProgModeReadSingle>;

    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned short getIndividualAddress() const;
    };

    explicit IndividualAddressProgModeReadSingle(std::shared_ptr<ServicePort> port);

    // Stores "input.WaitTime" and runs the service; the result is that of the run.
    bool call(unsigned int waitTimeMs);

    ServiceOutput output() const { return ServiceOutput(*this); }

    bool execute() override;
};

}  // namespace vormek::services
