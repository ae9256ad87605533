// The display names of the KNX management model's codes: property ids of interface objects,
// interface object types and property datatypes, as the bus monitor shows them for the property
// services. Where a code has no name the caller's fallback text is returned. Pure functions over
// constant tables; any thread.
#pragma once

#include <string>

namespace vormek::knx {

// Ids 0 to 50 by the general table, 51 to 200 by the table of the object type, above 200
// "User Property".
std::string getPropertyName(unsigned int objectType, unsigned int propertyId, const std::string& fallback);
// "Dev", "Addr", ...; "User" above 5000.
std::string getInterfaceObjectTypeName(unsigned int objectType, const std::string& fallback);
// "Ctrl", "Char", "UChar", ...
std::string getPropertyDataTypeName(unsigned int dataType, const std::string& fallback);

}  // namespace vormek::knx
