// The display text of a KNX media-types bit set (the interface property "knx.media_types").
#pragma once

#include <string>

namespace vormek::knx {

// The names of the set bits, "TP" (0x02), "PL" (0x04), "RF" (0x10), "IP" (0x20), joined by ", ";
// "none" when none of them is set.
std::string mediaTypesToString(unsigned short mediaTypes);

}  // namespace vormek::knx
