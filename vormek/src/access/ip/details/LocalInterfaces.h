// The local network interfaces as the KNXnet/IP search and the routing port see them: an interface
// is named by its first address, and only an up interface with IP addresses takes part.
#pragma once

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>

#include <optional>

namespace vormek::access {

// The interface's first address (index 0), none when it has no address.
std::optional<Poco::Net::IPAddress> firstAddress(const Poco::Net::NetworkInterface& interface);

// The interfaces that are up and have an IP address, in the system's order.
Poco::Net::NetworkInterface::List upInterfaces();

}  // namespace vormek::access
