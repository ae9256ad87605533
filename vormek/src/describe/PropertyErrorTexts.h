// Display texts of the cEMI property error codes that a negative M_PropRead.con or M_PropWrite.con
// carries in its first data byte.
#pragma once

#include <string>

namespace vormek::knx {

// "Unspecified error" ... "Value temporarily not writable"; "Unknown error (<code>)" above 10.
std::string getPropertyErrorText(unsigned char code);
// "Unspecified" ... "ValueTempNotWriteable"; "Unknown (<code>)" above 10.
std::string getPropertyErrorShortText(unsigned char code);

}  // namespace vormek::knx
