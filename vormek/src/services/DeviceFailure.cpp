#include "services/DeviceFailure.h"

#include "services/ServicesException.h"

namespace vormek::services {

bool isDeviceFailure(const Poco::Exception& failure, bool connectionOriented)
{
    if (dynamic_cast<const NegativeResponseException*>(&failure) != nullptr
        || dynamic_cast<const DeviceErrorException*>(&failure) != nullptr)
        return true;
    // No answer, unless the request was confirmed negatively: then the interface or the line failed it.
    if (dynamic_cast<const NoResponseFromDeviceException*>(&failure) != nullptr)
        return dynamic_cast<const NegativeConfirmException*>(&failure) == nullptr;
    // On a connection the partner's missing T_ACK; the interface's missing L_Data.con is its own fault.
    return connectionOriented && dynamic_cast<const ConfirmTimeoutException*>(&failure) != nullptr
           && dynamic_cast<const InterfaceConfirmTimeoutException*>(&failure) == nullptr;
}

}  // namespace vormek::services
