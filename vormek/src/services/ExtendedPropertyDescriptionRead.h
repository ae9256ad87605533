// ExtendedPropertyDescriptionRead: the description of one property of an interface object named by
// object type and instance (A_PropertyExtDescription_Read, answered by
// A_PropertyExtDescription_Response): datapoint type, write enable, property data type, maximum
// number of elements and access levels. The property is named by its id, or by its index when the
// id is 0. A description whose property does not match the request is a DeviceErrorException
// (0x2006), one without elements the device's refusal (NegativeResponseException, 0x200E); the
// outputs are stored before either is raised.
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>

namespace vormek::services {

class ExtendedPropertyDescriptionRead : public DeviceService
{
public:
    using Ptr = std::shared_ptr<ExtendedPropertyDescriptionRead>;

    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned short getPropertyId() const;
        unsigned short getPropertyIndex() const;
        unsigned short getMainDpt() const;
        unsigned short getSubDpt() const;
        bool getWriteEnabled() const;
        unsigned char getPdt() const;
        unsigned short getMaxNumberOfElements() const;
        unsigned char getReadLevel() const;
        unsigned char getWriteLevel() const;
    };

    explicit ExtendedPropertyDescriptionRead(std::shared_ptr<ServicePort> port);

    // Stores the inputs and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, unsigned short objectType, unsigned short objectInstance,
              unsigned short propertyId, unsigned short propertyIndex);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;
};

}  // namespace vormek::services
