// The code-to-text tables: property, object type and datatype names, the 2-octet float, restart
// errors, KNXnet/IP service names and the APDU name list.
#include "describe/ApduTypes.h"
#include "describe/CodeTexts.h"
#include "describe/FrameNameIndex.h"
#include "describe/PropertyNames.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <limits>

using namespace vormek;

namespace {

// The largest unsigned int probes ranges that have no upper bound, such as user properties and
// user object types.
constexpr unsigned int Largest = std::numeric_limits<unsigned int>::max();

// Property names resolve at three levels: ids named for every object type, ids named only for one
// object type, and open-ended user ranges.
TEST(PropertyNames, GeneralObjectSpecificAndUserRanges) {
    struct Case {
        unsigned int objectType;
        unsigned int id;
        const char* name;  // nullptr: the fallback
    };
    // Id 11 is named for any object type, even 9999. Ids 201 and up, including Largest, are user
    // properties. On type 16, ids 61 to 200 are strings "String 001" to "String 140" (61 + 139 =
    // 200). Ids 101 to 132 are E-Mode channels 01 to 32. Object-specific ids such as 52 on type 3
    // are named only for their own type, so 51 on type 3 falls back.
    const Case cases[] = {
        {0, 11, "Serial Number"},   {16, 11, "Serial Number"},  {9999, 11, "Serial Number"},
        {0, 0, "Numeration"},       {0, 31, nullptr},           {17, 50, nullptr},
        {0, 51, "Routing Count"},   {0, 200, nullptr},          {0, 201, "User Property"},
        {5, Largest, "User Property"}, {16, 61, "String 001"},  {16, 200, "String 140"},
        {16, 54, nullptr},          {0, 132, "E-Mode parameters for channel 32"},
        {0, 101, "E-Mode parameters for channel 01"},           {0, 133, nullptr},
        {0, 84, nullptr},           {3, 52, "Operation Mode"},  {3, 51, nullptr},
        {9, 66, "Group Object Diagnostics"},                    {9, 65, nullptr},
        {14, 65, "Group Object Names"},                         {15, 64, nullptr},
        {11, 97, "Tunnelling Users"}, {8, 69, "Max local APDU length"}, {19, 75, "RF Types Supported"},
        {7, 53, "Security Proxy Zone Key Table"}, {13, 56, "Max APDU Length"}, {18, 62, "Localisation Command"},
        {6, 120, "IP Sys. Broadcast Routing Control"}, {17, 61, "Group Object Security Flags"},
        {1, 51, nullptr},           {2, 100, nullptr},          {5, 200, nullptr},
        {12, 60, nullptr},          {20, 51, nullptr},          {5001, 51, nullptr},
    };
    // Each miss must return the caller's fallback unchanged, so the nullptr cases compare against
    // "fallback".
    for (const Case& c : cases) {
        const std::string expected = c.name ? c.name : "fallback";
        EXPECT_EQ(knx::getPropertyName(c.objectType, c.id, "fallback"), expected) << c.objectType << "/" << c.id;
    }
}

TEST(PropertyNames, ObjectTypesAndDatatypes) {
    // Type 0 reads "Dev". Types 5, 12 and 5000 have no name and return the fallback "", while 5001
    // and Largest both read "User".
    const std::pair<unsigned int, const char*> types[] = {
        {0, "Dev"}, {19, "RF"}, {11, "IP"}, {5, nullptr}, {12, nullptr}, {5000, nullptr}, {5001, "User"},
        {Largest, "User"}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(knx::getInterfaceObjectTypeName(type, ""), name ? name : "") << type;

    // Codes 0x11 to 0x24 are Gen01 to Gen20 (0x11 + 19 = 0x24). Above that the table has gaps, so
    // 38, 46, 55, 63 and Largest return the fallback "?".
    const std::pair<unsigned int, const char*> datatypes[] = {
        {0x00, "Ctrl"}, {0x05, "KnxFloat"}, {0x10, "VarLen"}, {0x11, "Gen01"}, {0x24, "Gen20"}, {37, "Ref"},
        {38, nullptr}, {46, nullptr}, {47, "Utf8"}, {54, "Scal"}, {55, nullptr}, {60, "NeVl"}, {62, "Func"},
        {63, nullptr}, {Largest, nullptr}};
    for (const auto& [code, name] : datatypes)
        EXPECT_EQ(knx::getPropertyDataTypeName(code, "?"), name ? name : "?") << code;
}

TEST(CodeTexts, Float16) {
    // Each tuple is high octet, low octet and expected value in the KNX 2-octet float: sign, 4-bit
    // exponent, 11-bit mantissa, value 0.01 * M * 2^E. For 0C 1A the exponent is 1 and the
    // mantissa 0x41A = 1050, giving 0.01 * 1050 * 2 = 21.0. For FF FF the negative mantissa -1
    // with exponent 15 gives -327.68.
    const std::tuple<unsigned char, unsigned char, float> values[] = {
        {0x0C, 0x1A, 21.0f},         {0x87, 0x9C, -1.0f},          {0x00, 0x00, 0.0f},
        {0x7F, 0xFE, 670433.25f},    {0xF8, 0x00, -671088.625f},   {0xFF, 0xFF, -327.68f}};
    for (const auto& [high, low, expected] : values)
        EXPECT_EQ(knx::decodeFloat16(high, low), expected) << int(high) << " " << int(low);
    // 7F FF must throw rather than decode. The catch checks the Poco message and that the
    // exception code is 0.
    try {
        knx::decodeFloat16(0x7F, 0xFF);
        FAIL() << "7F FF is no value";
    } catch (const Poco::Exception& invalid) {
        EXPECT_EQ(invalid.message(), "Invalid KNX float value");
        EXPECT_EQ(invalid.code(), 0);
    }
}

TEST(CodeTexts, RestartErrorsAndServiceTypes) {
    // Restart error short texts end at 3, so 4 already reads "Unknown".
    EXPECT_EQ(knx::getRestartErrorShortText(0), "Success");
    EXPECT_EQ(knx::getRestartErrorShortText(3), "ChNum");
    EXPECT_EQ(knx::getRestartErrorShortText(4), "Unknown");
    // 0x0532 lies between the named 0x0531 and 0x0533 yet reads "Unknown", so the service table
    // has gaps inside a family. 0x0000 is unnamed too.
    const std::pair<unsigned short, const char*> services[] = {
        {0x0201, "Search.req"},   {0x020C, "ExtSearch.res"}, {0x0311, "DevConfig.ack"},
        {0x0425, "TunnFeature.info"}, {0x0531, "RoutingLost"}, {0x0532, "Unknown"},
        {0x0533, "RoutingSysBroadcast"}, {0x0955, "TimerNotify"}, {0x0000, "Unknown"}};
    for (const auto& [type, name] : services)
        EXPECT_EQ(frame::knxnetip::getServiceTypeName(type), name) << type;
}

TEST(ApduTypes, NinetyNineServicesOfTheKnxRegistry) {
    using Entry = std::pair<std::string, unsigned short>;
    // The list is sorted by name, and each name is paired with its service number. Several names
    // share one number: APCILong, APCIShort and GroupValueRead are all 0x000, and the Pl and Rf
    // variants of DomainAddressResponse are both 0x3E2.
    const std::vector<Entry> expected{
        {"ADCRead", 0x006}, {"ADCResponse", 0x007}, {"APCILong", 0x000}, {"APCIShort", 0x000},
        {"AuthorizeRequest", 0x3D1}, {"AuthorizeResponse", 0x3D2}, {"DeviceDescriptorRead", 0x00C},
        {"DeviceDescriptorResponse", 0x00D}, {"DomainAddressRead", 0x3E1}, {"DomainAddressResponsePl", 0x3E2},
        {"DomainAddressResponseRf", 0x3E2}, {"DomainAddressSelectiveType0Read", 0x3E3},
        {"DomainAddressSelectiveType1Read", 0x3E3}, {"DomainAddressSerialNumberRead", 0x3EC},
        {"DomainAddressSerialNumberResponseIp", 0x3ED}, {"DomainAddressSerialNumberResponsePl", 0x3ED},
        {"DomainAddressSerialNumberResponseRf", 0x3ED}, {"DomainAddressSerialNumberWriteIp", 0x3EE},
        {"DomainAddressSerialNumberWritePl", 0x3EE}, {"DomainAddressSerialNumberWriteRf", 0x3EE},
        {"DomainAddressWritePl", 0x3E0}, {"DomainAddressWriteRf", 0x3E0}, {"FileStreamInfoReport", 0x3F0},
        {"FunctionPropertyCommand", 0x2C7}, {"FunctionPropertyExtCommand", 0x1D4},
        {"FunctionPropertyExtStateRead", 0x1D5}, {"FunctionPropertyExtStateResponse", 0x1D6},
        {"FunctionPropertyStateRead", 0x2C8}, {"FunctionPropertyStateResponse", 0x2C9},
        {"FunctionPropertyStateResponse_Negative", 0x2C9}, {"GroupPropValueInfoReport", 0x3EB},
        {"GroupPropValueRead", 0x3E8}, {"GroupPropValueResponse", 0x3E9}, {"GroupPropValueWrite", 0x3EA},
        {"GroupValueRead", 0x000}, {"GroupValueResponse", 0x001}, {"GroupValueResponseShort", 0x001},
        {"GroupValueWrite", 0x002}, {"GroupValueWriteShort", 0x002}, {"IndividualAddressRead", 0x100},
        {"IndividualAddressResponse", 0x140}, {"IndividualAddressSerialNumberRead", 0x3DC},
        {"IndividualAddressSerialNumberResponse", 0x3DD}, {"IndividualAddressSerialNumberWrite", 0x3DE},
        {"IndividualAddressWrite", 0x0C0}, {"KeyResponse", 0x3D4}, {"KeyWrite", 0x3D3}, {"MemoryBitWrite", 0x3D0},
        {"MemoryExtRead", 0x1FD}, {"MemoryExtReadResponse", 0x1FE}, {"MemoryExtWrite", 0x1FB},
        {"MemoryExtWriteResponse", 0x1FC}, {"MemoryRead", 0x008}, {"MemoryResponse", 0x009},
        {"MemoryWrite", 0x00A}, {"NetworkParameterRead", 0x3DA}, {"NetworkParameterResponse", 0x3DB},
        {"NetworkParameterWrite", 0x3E4}, {"PropertyDescriptionRead", 0x3D8},
        {"PropertyDescriptionResponse", 0x3D9}, {"PropertyExtDescriptionRead", 0x1D2},
        {"PropertyExtDescriptionResponse", 0x1D3}, {"PropertyExtValueInfoReport", 0x1D1},
        {"PropertyExtValueRead", 0x1CC}, {"PropertyExtValueResponse", 0x1CD}, {"PropertyExtValueWriteCon", 0x1CE},
        {"PropertyExtValueWriteConRes", 0x1CF}, {"PropertyExtValueWriteUnCon", 0x1D0},
        {"PropertyValueRead", 0x3D5}, {"PropertyValueResponse", 0x3D6}, {"PropertyValueWrite", 0x3D7},
        {"RestartType0", 0x00E}, {"RestartType1", 0x00E}, {"RestartType1Response", 0x00E},
        {"RouterMemoryRead", 0x3C8}, {"RouterMemoryResponse", 0x3C9}, {"RouterMemoryWrite", 0x3CA},
        {"RouterStatusRead", 0x3CD}, {"RouterStatusResponse", 0x3CE}, {"RouterStatusWrite", 0x3CF},
        {"RoutingTableOpen", 0x3C0}, {"RoutingTableRead", 0x3C1}, {"RoutingTableResponse", 0x3C2},
        {"RoutingTableWrite", 0x3C3}, {"SecureApdu", 0x3F1}, {"SystemNetworkParameterRead", 0x1C8},
        {"SystemNetworkParameterResponse", 0x1C9}, {"SystemNetworkParameterWrite", 0x1CA},
        {"UserMemoryBitWrite", 0x2C4}, {"UserMemoryRead", 0x2C0}, {"UserMemoryResponse", 0x2C1},
        {"UserMemoryWrite", 0x2C2}, {"UserMessageManufacturer0", 0x2F8}, {"UserMessageManufacturer1", 0x2F9},
        {"UserMessageManufacturer2", 0x2FA}, {"UserMessageManufacturer3", 0x2FB},
        {"UserMessageManufacturer4", 0x2FC}, {"UserMessageManufacturer5", 0x2FD},
        {"UserMessageManufacturer6", 0x2FE}
    };
    // Entries are compared position by position, so getApduTypes must return them in this same
    // name order, not merely as the same set.
    const auto types = frame::knx::getApduTypes();
    ASSERT_EQ(types.size(), expected.size());
    for (std::size_t position = 0; position < expected.size(); ++position)
        EXPECT_EQ(types[position], expected[position]) << "entry " << position + 1;
    // The registry's names in its order, less the 22 names of telegram parts and local messages.
    int previous = 0;
    // Each name's position in the frame-name index must be strictly greater than the one before.
    // previous starts at 0, so the first name must already sit above position 0, and a name
    // missing from the index cannot pass.
    for (const auto& entry : types) {
        const int index = frame::knx::getFrameNameIndex()->indexOf(entry.first);
        EXPECT_GT(index, previous) << entry.first;
        previous = index;
    }
}

}  // namespace
