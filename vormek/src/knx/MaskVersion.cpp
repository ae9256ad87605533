/*
 * Answers mask-version questions from one name table and two switch lists. Name lookups search the
 * table linearly and fall back to "Unknown", the medium comes from the top nibble, and
 * address-table and programming-mode support are fixed per mask version.
 */
#include "knx/MaskVersion.h"

#include <array>

namespace vormek::knx {

namespace {

// One table row; null names mark a mask version that is listed but unnamed.
struct MaskVersionName
{
    unsigned int maskVersion;
    const char* longName;
    const char* shortName;
};

// The known mask versions with their names; 0x20F0 is published but has no name.
constexpr std::array<MaskVersionName, 37> MaskVersionNames{{
    {0x0010, "Twisted Pair BCU 1.0", "TP BCU 1.0"},
    {0x0011, "Twisted Pair BCU 1.1", "TP BCU 1.1"},
    {0x0012, "Twisted Pair BCU 1.2", "TP BCU 1.2"},
    {0x0013, "Twisted Pair BCU 1.3", "TP BCU 1.3"},
    {0x0020, "Twisted Pair BCU 2.0", "TP BCU 2.0"},
    {0x0021, "Twisted Pair BCU 2.1", "TP BCU 2.1"},
    {0x0025, "Twisted Pair BCU 2.5", "TP BCU 2.5"},
    {0x0310, "Twisted Pair USB Interface v1", "TP USB v1"},
    {0x0311, "Twisted Pair USB Interface v2", "TP USB v2"},
    {0x0700, "Twisted Pair System 7", "TP System 7"},
    {0x0701, "Twisted Pair System 7", "TP System 7"},
    {0x0705, "Twisted Pair System 7", "TP System 7"},
    {0x07B0, "Twisted Pair System B", "TP System B"},
    {0x0900, "Twisted Pair Coupler", "TP Cpl."},
    {0x0910, "Twisted Pair Coupler 1.0", "TP Cpl. 1.0"},
    {0x0911, "Twisted Pair Coupler 1.1", "TP Cpl. 1.1"},
    {0x0912, "Twisted Pair Coupler 1.2", "TP Cpl. 1.2"},
    {0x091A, "Twisted Pair IP Router", "IP Router"},
    {0x1011, "Powerline BCU 1.1", "PL BCU 1.1"},
    {0x1012, "Powerline BCU 1.2", "PL BCU 1.2"},
    {0x1013, "Powerline BCU 1.3", "PL BCU 1.3"},
    {0x1310, "Powerline USB Interface v1", "PL USB v1"},
    {0x1311, "Powerline USB Interface v2", "PL USB v2"},
    {0x17B0, "Powerline System B", "PL System B"},
    {0x1900, "Powerline <-> Twisted Pair Media Coupler", "PL <-> TP Cpl."},
    {0x2010, "RF Bi directional", "RF Bi"},
    {0x20F0, nullptr, nullptr},
    {0x2300, "RF", "RF"},
    {0x2310, "RF USB Interface v1", "RF USB v1"},
    {0x2311, "RF USB Interface v2", "RF USB v2"},
    {0x2705, "RF System 7", "RF System 7"},
    {0x27B0, "RF System B", "RF System B"},
    {0x2910, "RF Coupler 1.0", "RF Cpl. 1.0"},
    {0x2920, "RF Coupler 2.0", "RF Cpl. 2.0"},
    {0x5705, "IP System 7", "IP System 7"},
    {0x57B0, "IP System B", "IP System B"},
    {0xFFFF, "Protected", "Protected"},
}};

// Rows without a long name are skipped, so 0x20F0 and every unlisted value give null; a returned
// pointer targets the static table and stays valid.
const MaskVersionName* findName(unsigned int maskVersion)
{
    for (const MaskVersionName& entry : MaskVersionNames) {
        if (entry.maskVersion == maskVersion && entry.longName != nullptr)
            return &entry;
    }
    return nullptr;
}

}  // namespace

std::string getMaskVersionText(unsigned int maskVersion)
{
    const MaskVersionName* entry = findName(maskVersion);
    return entry != nullptr ? entry->longName : "Unknown";
}

std::string getMaskVersionShortText(unsigned int maskVersion)
{
    const MaskVersionName* entry = findName(maskVersion);
    return entry != nullptr ? entry->shortName : "Unknown";
}

void getMaskVersionTexts(std::map<unsigned int, std::string>& texts)
{
    // Every table row is written, overwriting entries with those keys; 0x20F0 lands as "Unknown"
    // through the short-name lookup.
    for (const MaskVersionName& entry : MaskVersionNames)
        texts[entry.maskVersion] = getMaskVersionShortText(entry.maskVersion);
}

unsigned int getMediumFromMaskVersion(unsigned int maskVersion)
{
    // For example, 0x57B0 gives 5 and 0x2311 gives 2; without the 0xFFFF case, 0xFFFF would give
    // 0x0F.
    return maskVersion == 0xFFFF ? maskVersion : (maskVersion >> 12) & 0x0F;
}

bool hasAddressTableInMemory(unsigned int maskVersion)
{
    // True only for the TP BCU 1 and 2 masks, the TP, PL and RF USB v1 masks, and PL BCU 1.2 and
    // 1.3. PL BCU 1.1, the System 7 and System B masks and the couplers give false.
    switch (maskVersion) {
    case 0x0010:
    case 0x0011:
    case 0x0012:
    case 0x0013:
    case 0x0020:
    case 0x0021:
    case 0x0025:
    case 0x0310:
    case 0x1012:
    case 0x1013:
    case 0x1310:
    case 0x2310: return true;
    default: return false;
    }
}

ProgrammingModeAccess getProgrammingModeAccess(unsigned int maskVersion)
{
    // Memory access covers the BCU and System 7 masks and the couplers 0x0900, 0x0910, 0x0911,
    // 0x1900 and 0x2910. Property access covers the System B masks and 0x2920. Every other value,
    // including the USB interfaces, 0x0912, 0x091A and 0xFFFF, is not accessible.
    switch (maskVersion) {
    case 0x0010:
    case 0x0011:
    case 0x0012:
    case 0x0013:
    case 0x0020:
    case 0x0021:
    case 0x0025:
    case 0x0700:
    case 0x0701:
    case 0x0705:
    case 0x0900:
    case 0x0910:
    case 0x0911:
    case 0x1011:
    case 0x1012:
    case 0x1013:
    case 0x1900:
    case 0x2010:
    case 0x2300:
    case 0x2705:
    case 0x2910:
    case 0x5705: return ProgrammingModeByMemory;
    case 0x07B0:
    case 0x17B0:
    case 0x27B0:
    case 0x2920:
    case 0x57B0: return ProgrammingModeByProperty;
    default: return ProgrammingModeNotAccessible;
    }
}

}  // namespace vormek::knx
