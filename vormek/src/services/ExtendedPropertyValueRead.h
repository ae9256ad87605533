// ExtendedPropertyValueRead: value bytes of one property of an interface object named by object
// type and instance (A_PropertyExtValue_Read, answered by A_PropertyExtValue_Response) into
// "output.Data". A response without elements carries the device's return code as its first data
// byte (none: 0xFF); a non-zero code is raised as the matching NegativeResponse exception
// (throwOnReturnCode), after "output.Data" was stored. A response with elements names at most as
// many as were asked for and carries data that can hold them (checkElements, PropertyElements.h),
// else DeviceErrorException (0x2006). The application reads the module's production data with it.
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>
#include <vector>

namespace vormek::services {

class ExtendedPropertyValueRead : public DeviceService
{
public:
    using Ptr = std::shared_ptr<ExtendedPropertyValueRead>;

    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        std::vector<unsigned char> getData() const;
    };

    explicit ExtendedPropertyValueRead(std::shared_ptr<ServicePort> port);

    // Stores the inputs and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, unsigned short objectType, unsigned short objectInstance,
              unsigned short propertyId, unsigned char numberOfElements, unsigned short startIndex);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;
};

}  // namespace vormek::services
