// Hex dumps of telegrams for the debug log with the secrets left out: the 4-byte keys of
// A_Authorize_Request and A_Key_Write and the 16-byte backbone key of the KNX IP
// A_DomainAddressSerialNumber_Response are shown as "**" bytes. Understands cEMI telegrams of the
// L_Data layout (L_Data and the cEMI transport-layer services) alone or inside a KNXnet/IP
// TUNNELLING_REQUEST, DEVICE_CONFIGURATION_REQUEST, ROUTING_INDICATION or
// ROUTING_SYSTEM_BROADCAST; every other byte is dumped as it is, in the
// format of utility::bytesToHexString (upper-case, one blank between bytes). Used wherever
// KNXnet/IP frames or telegrams are written to a log.
#pragma once

#include <string>
#include <vector>

namespace vormek::access {

std::string redactedCemiHex(const std::vector<unsigned char>& cemi);
std::string redactedKnxNetIpHex(const std::vector<unsigned char>& frame);

}  // namespace vormek::access
