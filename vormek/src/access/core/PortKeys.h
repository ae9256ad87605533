// The property keys of the access ports, each defined once for the whole program: the port's
// identity ("port.*", written by AccessPort) and the KNX interface's settings and device values
// ("knx.*", written by KnxPort). The port holder, the services and the user interface read and
// write ports through these. "port.type" and the last-error keys are the connector's
// (connector/ConnectorKeys.h).
#pragma once

#include <string>

namespace vormek::access::keys {

inline const std::string PortId = "port.id";
inline const std::string PortTypeDescription = "port.type_description";

inline const std::string LDataConfirmTimeout = "knx.l_data_confirm_timeout";
inline const std::string LazyConfirm = "knx.lazy_confirm";
inline const std::string AutoReinitializeAfterReset = "knx.auto_reinitialize_after_reset";
inline const std::string FilterRfDomainAddress = "knx.filter_rf_domain_address";
inline const std::string KnxBusState = "knx.knx_bus_state";
inline const std::string RouteTransportPacket = "knx.route_transport_packet";
inline const std::string KeyringId = "knx.keyring_id";
inline const std::string SupportedProtocols = "knx.supported_protocols";
inline const std::string Protocol = "knx.protocol";
inline const std::string SupportedLayers = "knx.supported_layers";
inline const std::string Layer = "knx.layer";
inline const std::string IsTllSupported = "knx.is_tll_supported";
inline const std::string MaskVersion = "knx.mask_version";
inline const std::string MediaTypes = "knx.media_types";
inline const std::string IndividualAddress = "knx.individual_address";
inline const std::string PlDomainAddress = "knx.pl_domain_address";
inline const std::string RfDomainAddress = "knx.rf_domain_address";
inline const std::string SerialNumber = "knx.serial_number";
inline const std::string ManufacturerId = "knx.manufacturer_id";
inline const std::string ProgrammingMode = "knx.programming_mode";
inline const std::string MaxApduLength = "knx.max_apdu_length";

}  // namespace vormek::access::keys
