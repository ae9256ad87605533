// The display texts of the interface layer codes, shown by the KNX port's layer choices, the USB
// port, the tunnelling port enumeration and the local device management's log lines.
#pragma once

#include <string>

namespace vormek::access {

// 1 "Link Layer", 2 "Busmon", 4 "Raw", 8 "Transport Layer", 16 "Application Layer",
// 32 "Transport Layer Local", 0x8000 "None", 0x1000000 "Brannholt KIVO", anything else "Unknown".
std::string layerToString(unsigned int layer);

}  // namespace vormek::access
