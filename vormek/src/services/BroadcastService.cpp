/*
 * Base service whose requests go to group address 0. The system-broadcast choice is a property
 * read each time a frame is prepared, so changing it affects the next request.
 */
#include "services/BroadcastService.h"

#include "knx/cemi/Frame.h"
#include "services/ServiceKeys.h"

namespace vormek::services {

BroadcastService::BroadcastService(std::shared_ptr<ServicePort> servicePort)
    : Service(std::move(servicePort))
{
    setProperty(keys::ServiceType, std::string("BroadcastService"));
    setProperty(keys::InputSystemBroadcast, false);
}

void BroadcastService::setSystemBroadcast(bool systemBroadcast)
{
    setProperty(keys::InputSystemBroadcast, systemBroadcast);
}

bool BroadcastService::isSystemBroadcast() const
{
    return getProperty(keys::InputSystemBroadcast).convert<bool>();
}

void BroadcastService::prepareFrame(knx::cemi::Frame& frame)
{
    Service::prepareFrame(frame);
    // true selects a group destination, so address 0 is the broadcast address.
    frame.setDestinationAddressType(true);
    frame.setDestinationAddress(0);
    // The flag is inverted: 0 marks a system broadcast and 1 a normal one.
    frame.setBroadcast(isSystemBroadcast() ? 0 : 1);
    frame.setPriority(0);
}

}  // namespace vormek::services
