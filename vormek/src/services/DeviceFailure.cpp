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
    return connectionOriented && dynamic_cast<const ConfirmTimeoutException*>(&failure) != nullptr;
}

}  // namespace vormek::services
