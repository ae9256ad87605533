/*
 * Turns the servers of a KNXnet/IP device search into routing-port descriptions. The first
 * enumerate runs the search and hands the result to the second. The second keeps servers that
 * route on a multicast group, counts them per pair of group and local interface, and appends one
 * description per pair. Both log failures instead of throwing.
 */
#include "access/ip/routing/RoutingPortEnumerator.h"

#include "access/core/PortTypeKeys.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/routing/RoutingPortKeys.h"
#include "connector/ConnectorKeys.h"

#include <Poco/Logger.h>

#include <map>
#include <utility>

namespace vormek::access {

namespace {

constexpr unsigned char RoutingFamily = 5;
constexpr unsigned char KnxIpMedium = 0x20;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPortEnumerator");
    return instance;
}

// A server counts when it offers the routing family or has the KNX IP medium bit, and in either
// case only when its multicast address is a multicast address.
bool routes(const KnxNetIpDevice& device)
{
    return (device.supportsServiceFamily(RoutingFamily) || (device.getKnxMedium() & KnxIpMedium) != 0) &&
           device.getMulticastAddress().isMulticast();
}

}  // namespace

void RoutingPortEnumerator::enumerate(std::vector<utility::PropertyCollection>& descriptions)
{
    std::vector<KnxNetIpDevice> devices;
    try {
        KnxNetIpDeviceEnumerator search;
        devices = search.search();
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
        // A failed search leaves descriptions as they were.
        return;
    }
    enumerate(devices, descriptions);
}

void RoutingPortEnumerator::enumerate(const std::vector<KnxNetIpDevice>& devices,
                                      std::vector<utility::PropertyCollection>& descriptions)
{
    try {
        // Group, then interface: Ipv4Address orders by its bytes in network order.
        std::map<std::pair<knx::Ipv4Address, knx::Ipv4Address>, unsigned int> counts;
        for (const auto& device : devices) {
            if (routes(device))
                ++counts[{device.getMulticastAddress(), device.getInterfaceAddress()}];
        }
        for (const auto& [key, count] : counts) {
            utility::PropertyCollection description;
            description.setProperty(connector::keys::PortType, portTypes::Routing);
            description.setProperty(keys::RoutingMulticastAddress, key.first.toString());
            description.setProperty(keys::RoutingNetworkInterface, key.second.toString());
            description.setProperty(keys::RoutingNumberOfDevices, count);
            descriptions.push_back(description);
        }
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
    }
}

}  // namespace vormek::access
