// The list of the KNX application services with the APCI of each, in the form that getApci
// (frame/knx/ApciLookup.h) and the APDU frame factory use: the bus monitor's APCI filter builds
// its table of services from it. Pure; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vormek::frame::knx {

// The 99 (frame name, APCI) pairs in their fixed display order, "ADCRead" 0x006 first and
// "UserMessageManufacturer6" 0x2FE last. Several names share an APCI (the short and long group
// value forms, the restart forms, the domain-address variants); "APCILong" and "APCIShort" carry 0.
std::vector<std::pair<std::string, unsigned short>> getApduTypes();

}  // namespace vormek::frame::knx
