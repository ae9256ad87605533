/*
 * Tells the failures that interrupt a procedure apart from those that come from the device, so
 * fallbacks for a failed read handle only the second kind.
 */
#include "services/Interruption.h"

#include "services/ServicesException.h"

namespace vormek::services {

bool isInterruption(const Poco::Exception& failure)
{
    // Each dynamic_cast also matches subclasses of the listed types, and any other exception gives
    // false.
    return dynamic_cast<const OperationCancelledException*>(&failure) != nullptr
           || dynamic_cast<const DisconnectedException*>(&failure) != nullptr
           || dynamic_cast<const ServicePortNotSetException*>(&failure) != nullptr
           || dynamic_cast<const AccessPortNotSetException*>(&failure) != nullptr
           || dynamic_cast<const ConnectionFailedException*>(&failure) != nullptr;
}

}  // namespace vormek::services
