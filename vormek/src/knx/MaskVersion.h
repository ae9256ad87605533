// What the system knows about mask versions (device descriptor type 0): their long and short
// names, the medium a mask version implies, whether such a device keeps its address table in
// memory, and how it exposes its programming mode.
#pragma once

#include <map>
#include <string>

namespace vormek::knx {

// "Twisted Pair BCU 1.0", ...; "Unknown" for a mask version without a name.
std::string getMaskVersionText(unsigned int maskVersion);
// "TP BCU 1.0", ...; "Unknown" for a mask version without a name.
std::string getMaskVersionShortText(unsigned int maskVersion);
// Sets the 37 known mask versions (0x20F0 among them, as "Unknown") to their short names; other
// entries of the map stay.
void getMaskVersionTexts(std::map<unsigned int, std::string>& texts);

// Bits 15-12 (0 TP1, 1 PL110, 2 RF, 5 IP); 0xFFFF (protected) stays 0xFFFF.
unsigned int getMediumFromMaskVersion(unsigned int maskVersion);
bool hasAddressTableInMemory(unsigned int maskVersion);

enum ProgrammingModeAccess : unsigned int
{
    ProgrammingModeNotAccessible = 0,
    ProgrammingModeByProperty = 1,
    ProgrammingModeByMemory = 2,
};

ProgrammingModeAccess getProgrammingModeAccess(unsigned int maskVersion);

}  // namespace vormek::knx
