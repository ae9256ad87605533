// Display texts of codes that the bus monitor's telegram interpreter shows beside the return-code
// and property-error texts (ReturnCodes.h, PropertyErrorTexts.h): the KNX 2-octet float, the error
// code of a restart response, and the names of the KNXnet/IP service types. Pure functions; any
// thread.
#pragma once

#include <string>

namespace vormek::knx {

// The 2-octet float of datapoint type 9 (MEEEEMMM MMMMMMMM), octets in frame order;
// Poco::Exception "Invalid KNX float value" (code 0) for 7F FF.
float decodeFloat16(unsigned char high, unsigned char low);
// 0 "Success", 1 "Access", 2 "Unsupp", 3 "ChNum", any other "Unknown".
std::string getRestartErrorShortText(unsigned char code);

}  // namespace vormek::knx

namespace vormek::frame::knxnetip {

// "Search.req", "Tunneling.req", "SecureWrapper", ...; "Unknown" for a service type without a name.
std::string getServiceTypeName(unsigned short serviceType);

}  // namespace vormek::frame::knxnetip
