// DeviceDescriptorType0Read: reads a device's descriptor of type 0, its 16-bit mask version
// (A_DeviceDescriptor_Read, answered by A_DeviceDescriptor_Response). The mask version 0xFFFF is
// stored like any other; the callers that care (programming-mode switch, device identity) treat it
// as a protected device. Those callers run it as a child service on their own port and inputs.
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>

namespace vormek::services {

class DeviceDescriptorType0Read : public DeviceService
{
public:
    using Ptr = std::shared_ptr<DeviceDescriptorType0Read>;

    // The mask version read in the last run.
    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned short getMaskVersion() const;
    };

    explicit DeviceDescriptorType0Read(std::shared_ptr<ServicePort> port);
    // A child of another service: the same port, and the parent's inputs over the defaults.
    explicit DeviceDescriptorType0Read(const Service& parent);

    // Stores "input.IndividualAddress" and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress);

    ServiceOutput output() const { return ServiceOutput(*this); }

    bool execute() override;

private:
    void writeDefaults();
};

}  // namespace vormek::services
