// Display texts of the KNX application-layer return codes (function property state responses,
// extended property and memory responses), and the test whether a return code reports an error.
#pragma once

#include <string>

namespace vormek::knx {

// "Success", "Update success", "Memory error" ... "Error"; "Unknown" for a code without a text.
std::string getReturnCodeText(unsigned char code);
// "Success", "CmdInvalid", "AccessDenied" ...; "Unknown" for a code without a text.
std::string getReturnCodeShortText(unsigned char code);
// True for 0x60 and above: 0x00 to 0x5F report success (0x20 an update success).
bool isReturnCodeError(unsigned char code);

}  // namespace vormek::knx
