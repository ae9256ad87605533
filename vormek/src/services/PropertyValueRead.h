// PropertyValueRead: reads elements of one property of an interface object of a KNX device
// (A_PropertyValue_Read, answered by A_PropertyValue_Response). The application reads the module's
// device data with it; the programming-mode switch and the device identity procedure run it as a
// child service. The exchange itself is shared with PropertyValueWrite (PropertyValueExchange.h).
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>
#include <vector>

namespace vormek::services {

class PropertyValueRead : public DeviceService
{
public:
    using Ptr = std::shared_ptr<PropertyValueRead>;

    // The response of the last run, read from the outputs of the service.
    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned char getObjectIndex() const;
        unsigned char getPropertyId() const;
        unsigned char getNumberOfElements() const;
        unsigned short getStartIndex() const;
        std::vector<unsigned char> getData() const;
    };

    explicit PropertyValueRead(std::shared_ptr<ServicePort> port);
    // A child of another service: the same port, and the parent's inputs over the defaults.
    explicit PropertyValueRead(const Service& parent);

    // Stores the inputs and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
              unsigned char numberOfElements, unsigned short startIndex);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;

private:
    void writeDefaults();
};

}  // namespace vormek::services
