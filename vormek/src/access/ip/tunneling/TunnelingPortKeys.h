// The property keys of the KNXnet/IP tunnelling port ("knx.ip.*", "ip.transport.*"), each defined
// once for the whole program: the server to reach and how, the tunnel's addresses, and what the
// server's self-description tells (versions, security, transport protocols, tunnelling slots).
// The tunnelling port, its enumerator and the port user interface read and write them.
#pragma once

#include <string>

namespace vormek::access::keys {

inline const std::string NetworkInterface = "knx.ip.network_interface";
inline const std::string TunnelingIpAddress = "knx.ip.tunneling.ip_address";
inline const std::string TunnelingServerPort = "knx.ip.tunneling.server_port";
inline const std::string TunnelRequestedIndividualAddress = "knx.ip.tunnel_requested_individual_address";
inline const std::string TunnelingUseNatMode = "knx.ip.tunneling.use_nat_mode";
inline const std::string TunnelingAuthenticationCode = "knx.ip.tunneling.security.authenticationCode";
inline const std::string TunnelingPassword = "knx.ip.tunneling.security.password";
inline const std::string TunnelingUserId = "knx.ip.tunneling.security.user_id";
inline const std::string TunnelingSlots = "ip.transport.tunneling_slots";
inline const std::string TunnelIndividualAddress = "knx.ip.tunnel_individual_address";
inline const std::string AdditionalIndividualAddresses = "knx.ip.additional_individual_addresses";
inline const std::string TunnelingMacAddress = "knx.ip.tunneling.mac_address";
inline const std::string TunnelingDeviceName = "knx.ip.tunneling.device_name";
inline const std::string TunnelingCoreVersion = "knx.ip.tunneling.core_version";
inline const std::string TunnelingVersion = "knx.ip.tunneling.tunneling_version";
inline const std::string TunnelingSupportedTransportProtocols = "knx.ip.tunneling.supported_transport_protocols";
inline const std::string TunnelingTransportProtocol = "knx.ip.tunneling.transport_protocol";
inline const std::string TunnelingSecuritySupported = "knx.ip.tunneling.security.01_is_security_supported";
inline const std::string TunnelingSecure = "knx.ip.tunneling.security.02_is_tunneling_secure";
inline const std::string TunnelingManagementSecure = "knx.ip.tunneling.security.02_is_management_secure";
inline const std::string TunnelingRoutingServiceSupported = "knx.ip.tunneling.is_routing_service_supported";

}  // namespace vormek::access::keys
