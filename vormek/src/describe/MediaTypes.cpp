/*
 * Turns a KNX media-types bit set into its medium names joined by ", ", so 0x22 gives "TP, IP".
 */
#include "describe/MediaTypes.h"

#include <utility>

namespace vormek::knx {

std::string mediaTypesToString(unsigned short mediaTypes)
{
    static const std::pair<unsigned short, const char*> media[] = {
        {0x02, "TP"}, {0x04, "PL"}, {0x10, "RF"}, {0x20, "IP"}};
    std::string text;
    for (const auto& [bit, name] : media) {
        if ((mediaTypes & bit) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += name;
    }
    // Bits outside the four listed are ignored, so 0x01 alone gives "none".
    return text.empty() ? "none" : text;
}

}  // namespace vormek::knx
