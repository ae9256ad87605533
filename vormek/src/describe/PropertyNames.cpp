/*
 * Turns property ids, interface object types and property datatypes into display names through
 * constant maps. A property id is resolved in stages: ids up to 50 use the shared general table,
 * and ids above 200 are user properties. Two numbered runs are built by format. All other ids go
 * through the table that ObjectTypeProperties picks for the object type. A code without a name
 * returns the caller's fallback text. The maps are namespace-scope constants, built at static
 * initialisation and only read afterwards.
 */
#include "describe/PropertyNames.h"

#include <fmt/format.h>

#include <map>

namespace vormek::knx {

namespace {

using NameTable = std::map<unsigned int, const char*>;

// Returns a copy of the fallback when the code has no entry. A found const char* becomes a
// std::string, so table entries must not be null.
std::string lookup(const NameTable& table, unsigned int code, const std::string& fallback) {
    const auto found = table.find(code);
    return found == table.end() ? fallback : found->second;
}

// Properties 0 to 50, which every object type shares; the gaps 3, 4, 22, 24 and 26 have no name
// and return the fallback.
const NameTable GeneralProperties{
    {0, "Numeration"}, {1, "Interface Object Type"}, {2, "Interface Object Name"}, {5, "Load Control"},
    {6, "Run Control"}, {7, "Table Reference"}, {8, "Service Control"}, {9, "Firmware Revision"},
    {10, "Services Supported"}, {11, "Serial Number"}, {12, "Manufacturer Identifier"}, {13, "Program Version"},
    {14, "Device Control"}, {15, "Order Info"}, {16, "PEI Type"}, {17, "PortADDR"}, {18, "Pollgroup Settings"},
    {19, "Manufacturer Data"}, {20, "Enable"}, {21, "Description"}, {23, "Table"}, {25, "Version"},
    {27, "Memory Control Table"}, {28, "Error Code"}, {29, "Object Index"}, {30, "Download Counter"}};

// Ids 51 to 200 of object type 0. Ids 101 to 132 are not listed because getPropertyName builds
// their names before it reaches this table.
const NameTable DeviceProperties{
    {51, "Routing Count"}, {52, "Max Retry Count"}, {53, "Error Flags"}, {54, "Programming Mode"},
    {55, "Product Identification"}, {56, "Max APDU Length"}, {57, "Subnetwork Address"}, {58, "Device Address"},
    {59, "Push Button Config Link Services"}, {60, "Address Report"}, {61, "Address Check"}, {62, "Object Value"},
    {63, "Object Link"}, {64, "Application"}, {65, "Parameter"}, {66, "Object Address"}, {67, "PSU Type"},
    {68, "PSU Status"}, {69, "PSU Enable"}, {70, "Domain Address"}, {71, "Interface Object List"},
    {72, "Management Descriptor 1"}, {73, "PL110 Parameters"}, {75, "BiBat Receive Block Table"},
    {76, "BiBat Random Pause Table"}, {77, "BiBat Receive Block Number"}, {78, "Hardware Type"},
    {79, "BiBat Retransmitter Number"}, {80, "KNX Serial Number Table"}, {81, "BiBat Master Individual Address"},
    {82, "RF Domain Address"}, {83, "Device Descriptor"}, {85, "Tel. rate limit time base"},
    {86, "Tel. rate limit number"}, {89, "Features Supported"}};

// Ids of object type 6. Each object table reuses numbers from 51, so the same id names different
// properties in different types: 51 is "Medium Status" here but "Routing Count" for the device
// object.
const NameTable RouterProperties{
    {51, "Medium Status"}, {52, "Main LineCoupler Config"}, {53, "Sub LineCoupler Config"},
    {54, "Main LineCoupler Group Config"}, {55, "Sub LineCoupler Group Config"}, {56, "Routing Table Control"},
    {57, "Coupler Services Control"}, {58, "Max APDU Length"}, {59, "Coupler Type"}, {61, "Hop Count"},
    {63, "Medium"}, {67, "Filter Table Use"}, {68, "Device Address Filter Table"},
    {69, "Temporary Device Address Filter Control"}, {70, "Segment Status"},
    {80, "Point-to-point Routing Configuration"}, {81, "Security Proxy Group Key Table"},
    {82, "Broadcast Routing Configuration"}, {83, "Temporary Point-to-point Routing"},
    {84, "Temporary Broadcast Routing"}, {104, "PL110 System Broadcast routing control"},
    {105, "PL Domain Address"}, {112, "RF System Broadcast routing control"},
    {120, "IP Sys. Broadcast Routing Control"}};

// Object type 8; 67 is missing and returns the fallback.
const NameTable CemiServerProperties{
    {51, "Medium Type"}, {52, "Communication Mode"}, {53, "Medium Availability"},
    {54, "Additional Information Types"}, {55, "Time Base"}, {56, "cEMI Server Link Layer Transparency Control"},
    {57, "cEMI Server Subnetwork Address"}, {58, "cEMI Server Device Address"}, {59, "BiBat Next Block"},
    {60, "RF Communication Mode"}, {61, "Supported RF Communication Modes"}, {62, "RF Filtering Mode Selection"},
    {63, "Supported RF Filtering Modes"}, {64, "Supported Communication Modes"}, {65, "Supported Filtering Modes"},
    {66, "Filtering Mode Selection"}, {68, "Max interface APDU length"}, {69, "Max local APDU length"}};

const NameTable KnxNetIpParameterProperties{
    {51, "Project Installation Identification"}, {52, "KNX Individual Address"},
    {53, "Additional Individual Addresses"}, {54, "Current IP Assignment Method"}, {55, "IP Assignment Method"},
    {56, "IP Capabilities"}, {57, "Current IP Address"}, {58, "Current Subnet Mask"},
    {59, "Current Default Gateway"}, {60, "IP Address"}, {61, "Subnet Mask"}, {62, "Default Gateway"},
    {63, "DHCP/BootP Server"}, {64, "MAC Address"}, {65, "System Setup Multicast Address"},
    {66, "Routing Multicast Address"}, {67, "Time To Live"}, {68, "KNXnet/IP Device Capabilities"},
    {69, "KNXnet/IP Device State"}, {70, "KNXnet/IP Routing Capabilities"}, {71, "Priority FIFO Enabled"},
    {72, "Queue Overflow to IP"}, {73, "Queue Overflow to KNX"}, {74, "Telegrams Transmitted to IP"},
    {75, "Telegrams Transmitted to KNX"}, {76, "Friendly Name"}, {78, "Routing Busy Wait Time"},
    {79, "Tunnelling Addresses"}, {91, "Secure Backbone Key"}, {92, "Device Authentication Code"},
    {93, "Password Hashes"}, {94, "Secured Service Families"}, {95, "Multicast Latency Tolerance"},
    {96, "Multicast Sync Latency Fraction"}, {97, "Tunnelling Users"}};

const NameTable EModeChannelProperties{
    {51, "Channel Number"}, {52, "Channel Code"}, {53, "Channel Flags"}, {54, "Functional Block List"},
    {55, "Adjustable Channel Object List"}, {61, "Connection Codes"}, {62, "Connection Flags"}, {63, "Object Link"},
    {64, "Subunit Number"}, {65, "Group Object Names"}, {66, "Group Object Diagnostics"}, {70, "Parameter Types"},
    {71, "Parameter Flags"}, {72, "Parameter Names"}, {73, "Parameter Units"}, {79, "Parameter Values"}};

// Object type 15 shares the names from 61 upward with object type 14, but it lacks the channel ids
// 51 to 55 and 64.
const NameTable AdjEModeChannelProperties{
    {61, "Connection Codes"}, {62, "Connection Flags"}, {63, "Object Link"}, {65, "Group Object Names"},
    {66, "Group Object Diagnostics"}, {70, "Parameter Types"}, {71, "Parameter Flags"}, {72, "Parameter Names"},
    {73, "Parameter Units"}, {79, "Parameter Values"}};

// Object type 16. Only 51 to 53 come from here, because getPropertyName builds "String" names for
// 61 and above first; 54 to 60 return the fallback.
const NameTable TextProperties{{51, "Locale List"}, {52, "Locale Selection"}, {53, "Active Locale"}};

const NameTable SecurityProperties{
    {51, "Security Mode"}, {52, "Point-to-point Keys Table"}, {53, "Group Keys Table"},
    {54, "Security Individual Address Table"}, {55, "Security Failures Log"}, {56, "Security Tool Key"},
    {57, "Security Report"}, {58, "Security Report Control"}, {59, "Sequence Number Sending"},
    {60, "Zones Keys Table"}, {61, "Group Object Security Flags"}};

const NameTable RfMediumProperties{
    {51, "RF Multi Type"}, {52, "RF Multi Physical Features"}, {53, "RF Multi Call Channel"},
    {54, "RF Multi Object Link"}, {55, "RF Multi Extended Group Address Repeated"}, {56, "RF Domain Address"},
    {57, "RF Retransmitter Flag"}, {58, "Supported RF Filtering Modes"}, {59, "RF Filtering Mode Selection"},
    {60, "Bidirectional Mode Time-out"}, {61, "RF Diagnose Source Address Filter Table"},
    {62, "RF Diagnose Quality Table"}, {63, "RF Diagnose Probe"}, {70, "Transmission Mode"},
    {71, "Reception Mode"}, {72, "Test Signal"}, {73, "Fast Ack"}, {74, "Fast Ack Activate"},
    {75, "RF Types Supported"}};

// The object types with short tables of their own.
const NameTable ApplicationProgram1Properties{{52, "Operation Mode"}};
// Object type 7.
const NameTable LteProperties{
    {51, "Configuration for LTE frames"}, {52, "LTE Address Routing Table Object"},
    {53, "Security Proxy Zone Key Table"}};
const NameTable GroupObjectProperties{{66, "Group Object Diagnostics"}};
// Object type 13; 54 and 55 have no name.
const NameTable FileServerProperties{
    {51, "Max Out APDU Length"}, {52, "File Command"}, {53, "File Path"}, {56, "Max APDU Length"}};
const NameTable EModeDeviceProperties{
    {60, "Localisation Mode"}, {61, "Localisation Report"}, {62, "Localisation Command"}};

// The table of ids 51 to 200 of each object type that has one.
const std::map<unsigned int, const NameTable*> ObjectTypeProperties{
    {0, &DeviceProperties},           {3, &ApplicationProgram1Properties}, {6, &RouterProperties},
    {7, &LteProperties},              {8, &CemiServerProperties},          {9, &GroupObjectProperties},
    {11, &KnxNetIpParameterProperties}, {13, &FileServerProperties},       {14, &EModeChannelProperties},
    {15, &AdjEModeChannelProperties}, {16, &TextProperties},               {17, &SecurityProperties},
    {18, &EModeDeviceProperties},     {19, &RfMediumProperties}};

// The same numbers key DeviceProperties and TextProperties in ObjectTypeProperties;
// getPropertyName uses them to choose the numbered runs.
constexpr unsigned int DeviceObject = 0;
constexpr unsigned int TextObject = 16;

// Short names of object types. 5 and 12 have no name and return the fallback, as do 20 to 5000.
const NameTable ObjectTypes{
    {0, "Dev"}, {1, "Addr"}, {2, "Assoc"}, {3, "App1"}, {4, "App2"}, {6, "Rout"}, {7, "LTE"},
    {8, "cEMI"}, {9, "GrpObj"}, {10, "Poll"}, {11, "IP"}, {13, "File"}, {14, "EModeCh"},
    {15, "AdjEModeCh"}, {16, "Txt"}, {17, "Sec"}, {18, "EModeDev"}, {19, "RF"}};

// 0x11 to 0x24 are absent because getPropertyDataTypeName builds them. Other gaps, such as 0x26 to
// 0x2E and 0x37 to 0x3B, return the fallback.
const NameTable DataTypes{
    {0x00, "Ctrl"}, {0x01, "Char"}, {0x02, "UChar"}, {0x03, "Int"}, {0x04, "UInt"}, {0x05, "KnxFloat"},
    {0x06, "Date"}, {0x07, "Time"}, {0x08, "Long"}, {0x09, "ULong"}, {0x0A, "Float"}, {0x0B, "Double"},
    {0x0C, "CharBlock"}, {0x0D, "PollGrpSett"}, {0x0E, "ShortCharBlock"}, {0x0F, "DateTime"}, {0x10, "VarLen"},
    {0x25, "Ref"}, {0x2F, "Utf8"}, {0x30, "Ver"}, {0x31, "Alarm"}, {0x32, "BinInfo"}, {0x33, "BS8"},
    {0x34, "BS16"}, {0x35, "Enum8"}, {0x36, "Scal"}, {0x3C, "NeVl"}, {0x3D, "NeFl"}, {0x3E, "Func"}};

// All three bounds are inclusive: 50 is still general, 200 still object-specific and 5000 still a
// standard object type.
constexpr unsigned int LastGeneralProperty = 50;
constexpr unsigned int LastObjectProperty = 200;
constexpr unsigned int LastStandardObjectType = 5000;

}  // namespace

// The general and user ranges are checked before the object type, so the object type has no effect
// on ids 0 to 50 or above 200. For example, (6, 1) gives "Interface Object Type" and (6, 201)
// gives "User Property".
std::string getPropertyName(unsigned int objectType, unsigned int propertyId, const std::string& fallback) {
    if (propertyId <= LastGeneralProperty)
        return lookup(GeneralProperties, propertyId, fallback);
    if (propertyId > LastObjectProperty)
        return "User Property";
    // Numbered runs: the E-mode parameters of the device object, the strings of the text object.
    if (objectType == DeviceObject && propertyId >= 101 && propertyId <= 132)
        return fmt::format("E-Mode parameters for channel {:02}", propertyId - 100);
    // The only upper bound is the 200 checked above, so ids 61 to 200 give "String 001" to "String
    // 140".
    if (objectType == TextObject && propertyId >= 61)
        return fmt::format("String {:03}", propertyId - 60);
    const auto table = ObjectTypeProperties.find(objectType);
    // An object type without its own table, such as 1, returns the fallback for every id from 51
    // to 200, even when another type names that id.
    return table == ObjectTypeProperties.end() ? fallback : lookup(*table->second, propertyId, fallback);
}

std::string getInterfaceObjectTypeName(unsigned int objectType, const std::string& fallback) {
    // The user range starts at 5001. 5000 itself is looked up and returns the fallback, since
    // ObjectTypes has no entry for it.
    if (objectType > LastStandardObjectType)
        return "User";
    return lookup(ObjectTypes, objectType, fallback);
}

std::string getPropertyDataTypeName(unsigned int dataType, const std::string& fallback) {
    // The generic types 0x11 to 0x24 are numbered "Gen01" to "Gen20".
    if (dataType >= 0x11 && dataType <= 0x24)
        return fmt::format("Gen{:02}", dataType - 0x10);
    return lookup(DataTypes, dataType, fallback);
}

}  // namespace vormek::knx
