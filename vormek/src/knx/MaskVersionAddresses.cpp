/*
 * Maps a mask version to the memory addresses of the address-table length and the individual
 * address; values outside the fixed lists throw Poco::Exception.
 */
#include "knx/MaskVersionAddresses.h"

#include "knx/MaskVersion.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek::knx {

unsigned short getAddressTableLengthAddress(unsigned short maskVersion)
{
    if (hasAddressTableInMemory(maskVersion))
        return 0x0116;
    // Of the System 7 masks only 0x0701 has a table-length address; 0x0700 and 0x0705 throw.
    if (maskVersion == 0x0701)
        return 0x4000;
    throw Poco::Exception("Memory address of address table length: Unsupported mask version");
}

unsigned short getIndividualAddressAddress(unsigned short maskVersion)
{
    // This list is wider than the table-length one: 0x1011, 0x2010 and 0x2300 also give 0x0117.
    switch (maskVersion) {
    case 0x0010:
    case 0x0011:
    case 0x0012:
    case 0x0013:
    case 0x0020:
    case 0x0021:
    case 0x0025:
    case 0x0310:
    case 0x1011:
    case 0x1012:
    case 0x1013:
    case 0x1310:
    case 0x2010:
    case 0x2300:
    case 0x2310: return 0x0117;
    case 0x0700:
    case 0x0701:
    case 0x0705:
    case 0x2705:
    case 0x5705: return 0x4001;
    default:
        throw Poco::Exception(
            fmt::format("Memory address of individual address: Unsupported mask version {:04X}", maskVersion));
    }
}

}  // namespace vormek::knx
