/*
 * Maps property error codes 0 to 10 to a long and a short display text through two parallel
 * switches, which must be kept in step when a code is added.
 */
#include "describe/PropertyErrorTexts.h"

#include <fmt/format.h>

namespace vormek::knx {

std::string getPropertyErrorText(unsigned char code)
{
    switch (code) {
    case 0: return "Unspecified error";
    case 1: return "Out of range";
    case 2: return "Out of max. range";
    case 3: return "Out of min. range";
    case 4: return "Memory error";
    case 5: return "Read only";
    case 6: return "Command not valid or not supported";
    case 7: return "Property not exist";
    case 8: return "Type conflict";
    case 9: return "Property index range error";
    case 10: return "Value temporarily not writable";
    // Codes 11 to 255 fall here with their number, so 11 gives "Unknown error (11)".
    default: return fmt::format("Unknown error ({})", static_cast<unsigned int>(code));
    }
}

std::string getPropertyErrorShortText(unsigned char code)
{
    switch (code) {
    case 0: return "Unspecified";
    case 1: return "OutRange";
    case 2: return "OutMax";
    case 3: return "OutMin";
    case 4: return "Memory";
    case 5: return "ReadOnly";
    case 6: return "CmdInvalid";
    case 7: return "PropNotExist";
    case 8: return "TypeConflict";
    case 9: return "PropIdxRange";
    case 10: return "ValueTempNotWriteable";
    // Same range as the long texts: 200 gives "Unknown (200)".
    default: return fmt::format("Unknown ({})", static_cast<unsigned int>(code));
    }
}

}  // namespace vormek::knx
