// The property keys of the KNXnet/IP routing port ("knx.ip.routing.*"), each defined once for the
// whole program: the group and interface to route on, the pacing and filter settings, the router
// count of an enumerated port and the (refused) secure-routing settings. The routing port, its
// enumerator and the port user interface read and write them.
#pragma once

#include <string>

namespace vormek::access::keys {

inline const std::string RoutingMulticastAddress = "knx.ip.routing.multicast_address";
inline const std::string RoutingNetworkInterface = "knx.ip.routing.network_interface";
inline const std::string RoutingTimeToLive = "knx.ip.routing.time_to_live";
inline const std::string RoutingFilterDestination = "knx.ip.routing.filter_destination";
inline const std::string RoutingAutoAdapt = "knx.ip.routing.auto_adapt";
inline const std::string RoutingDelayTime = "knx.ip.routing.delay_time";
inline const std::string RoutingNumberOfDevices = "knx.ip.routing.number_of_routing_devices";
inline const std::string RoutingIsSecure = "knx.ip.routing.security.01_is_secure";
inline const std::string RoutingBackboneKey = "knx.ip.routing.security.backbone_key";

}  // namespace vormek::access::keys
