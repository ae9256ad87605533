/*
 * Pure lookups over the APCI's low 10 bits, used to decide data placement, destination type and
 * broadcast bit.
 */
#include "knx/Apci.h"

namespace vormek::knx {

bool isShortApci(unsigned short apci)
{
    const unsigned short block = apci & 0x3C0;
    switch (block) {
    case 0x040:
    case 0x080:
    case 0x200:
    case 0x240:
    case 0x280:
    case 0x300:
    case 0x340: return true;
    case 0x180:
    // In these two blocks only the low three bits may carry data: 0x181 passes, but 0x1C8 does
    // not.
    case 0x1C0: return (apci & 0x3F8) == block;
    default: return false;
    }
}

bool isGroupAddressedApci(unsigned short apci)
{
    apci &= 0x3FF;
    switch (apci) {
    case 0x000:
    case 0x040:
    case 0x080:
    case 0x0C0:
    case 0x100:
    case 0x140: return true;
    default: break;
    }
    return (apci >= 0x1C8 && apci <= 0x1CA) || (apci >= 0x3DA && apci <= 0x3DE) || (apci >= 0x3E0 && apci <= 0x3E4)
        || (apci >= 0x3E8 && apci <= 0x3EE);
}

unsigned char getBroadcastFlag(unsigned short apci)
{
    apci &= 0x3FF;
    const bool systemBroadcast = (apci >= 0x1C8 && apci <= 0x1CA) || (apci >= 0x3E0 && apci <= 0x3E3)
        || (apci >= 0x3EC && apci <= 0x3EE);
    // Only the listed ranges get 0; 0x3DA–0x3DE, 0x3E4 and 0x3E8–0x3EB are group-addressed yet
    // still get 1.
    return systemBroadcast ? 0 : 1;
}

std::string getPriorityText(unsigned char priority)
{
    switch (priority) {
    case 0: return "System";
    case 1: return "Normal";
    case 2: return "Urgent";
    default: return "Low";
    }
}

}  // namespace vormek::knx
