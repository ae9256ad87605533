// RoutingPortEnumerator: turns the KNXnet/IP servers of a device search into routing-port
// descriptions, one per distinct pair of routing multicast group and local interface, with the
// number of routers found on that pair ("knx.ip.routing.number_of_routing_devices"). A server
// counts when it routes (service family 5, or the KNX IP medium) and names a multicast group.
// Descriptions come out ordered by group, then interface. The access-port enumerator passes the
// result of its shared search; the routing port's own enumeration runs a search of its own. Runs
// on the caller's thread, keeps no state, never throws (failures are logged).
#pragma once

#include "access/ip/details/KnxNetIpDevice.h"
#include "utility/PropertyCollection.h"

#include <vector>

namespace vormek::access {

class RoutingPortEnumerator
{
public:
    // Searches on every local interface (KNXnet/IP port 3671), then describes what it found.
    static void enumerate(std::vector<utility::PropertyCollection>& descriptions);
    static void enumerate(const std::vector<KnxNetIpDevice>& devices,
                          std::vector<utility::PropertyCollection>& descriptions);
};

}  // namespace vormek::access
