// AuthorizeRequest: presents a 4-byte access key to a device (A_Authorize_Request) and returns the
// access level the device grants (A_Authorize_Response). Whatever level comes back, the service
// succeeds: judging the level is the caller's business. The application authorises with it before
// it reads or writes protected device data; KeyWrite (services/KeyWrite.h) changes the keys.
#pragma once

#include "services/DeviceService.h"
#include "services/ServiceOutput.h"

#include <memory>

namespace vormek::services {

class AuthorizeRequest : public DeviceService
{
public:
    using Ptr = std::shared_ptr<AuthorizeRequest>;

    // The level granted in the last run.
    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        unsigned char getLevel() const;
    };

    explicit AuthorizeRequest(std::shared_ptr<ServicePort> port);

    // Stores "input.IndividualAddress" and "input.Key" and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, unsigned int key);

    ServiceOutput output() const { return ServiceOutput(*this); }

    bool execute() override;
};

}  // namespace vormek::services
