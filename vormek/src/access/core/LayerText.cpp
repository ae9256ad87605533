/*
 * Maps one layer code to its display text by exact value, so zero and any combination of several
 * layer bits, such as 0x3, get "Unknown".
 */
#include "access/core/LayerText.h"

namespace vormek::access {

std::string layerToString(unsigned int layer)
{
    switch (layer) {
    case 0x1:
        return "Link Layer";
    case 0x2:
        return "Busmon";
    case 0x4:
        return "Raw";
    case 0x8:
        return "Transport Layer";
    case 0x10:
        return "Application Layer";
    case 0x20:
        return "Transport Layer Local";
    case 0x8000:
        return "None";
    case 0x1000000:
        return "Brannholt KIVO";
    default:
        return "Unknown";
    }
}

}  // namespace vormek::access
