/*
 * Thin wrappers over Poco::Net::NetworkInterface: list(true, true) asks for interfaces that have
 * IP addresses and are up, and firstAddress returns only entry 0.
 */
#include "access/ip/details/LocalInterfaces.h"

namespace vormek::access {

std::optional<Poco::Net::IPAddress> firstAddress(const Poco::Net::NetworkInterface& interface)
{
    const auto& addresses = interface.addressList();
    if (addresses.empty())
        return std::nullopt;
    return addresses[0].get<Poco::Net::NetworkInterface::IP_ADDRESS>();
}

Poco::Net::NetworkInterface::List upInterfaces()
{
    return Poco::Net::NetworkInterface::list(true, true);
}

}  // namespace vormek::access
