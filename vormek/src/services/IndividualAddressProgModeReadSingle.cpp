/*
 * Narrows a broadcast programming-mode read down to exactly one device by running
 * IndividualAddressProgModeRead as a child and judging how many answers came back.
 */
#include "services/IndividualAddressProgModeReadSingle.h"

#include "services/IndividualAddressProgModeRead.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace vormek::services {


IndividualAddressProgModeReadSingle::IndividualAddressProgModeReadSingle(std::shared_ptr<ServicePort> port)
    : BroadcastService(std::move(port))
{
    setProperty(keys::ServiceType, std::string("IndividualAddressProgModeReadSingle"));
    setProperty(keys::InputSystemBroadcast, false);
    setProperty(keys::InputWaitTime, IndividualAddressProgModeRead::DefaultWaitTimeMs);
    setProperty(keys::OutputIndividualAddress, static_cast<unsigned short>(0));
}

bool IndividualAddressProgModeReadSingle::call(unsigned int waitTimeMs)
{
    setProperty(keys::InputWaitTime, waitTimeMs);
    return run();
}

bool IndividualAddressProgModeReadSingle::execute()
{
    // Built from *this, so the child takes over this service's port and inputs.
    IndividualAddressProgModeRead read(*this);
    read.call(getProperty(keys::InputWaitTime).convert<unsigned int>());
    const std::vector<unsigned short> addresses = read.output().getIndividualAddresses();
    // Example: answers {A} store A, while {}, {A, A} or {A, B} raise and leave
    // "output.IndividualAddress" at its previous value.
    if (addresses.empty())
        throw NoDeviceInProgModeException();
    if (addresses.size() > 1)
        throw MoreDevicesInProgModeException();
    setProperty(keys::OutputIndividualAddress, addresses.front());
    return true;
}

unsigned short IndividualAddressProgModeReadSingle::ServiceOutput::getIndividualAddress() const
{
    return get<unsigned short>(keys::OutputIndividualAddress);
}

}  // namespace vormek::services
