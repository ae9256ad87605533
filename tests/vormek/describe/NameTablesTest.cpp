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

constexpr unsigned int Largest = std::numeric_limits<unsigned int>::max();

TEST(PropertyNames, GeneralObjectSpecificAndUserRanges) {
    struct Case {
        unsigned int objectType;
        unsigned int id;
        const char* name;  // nullptr: the fallback
    };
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
    for (const Case& c : cases) {
        const std::string expected = c.name ? c.name : "fallback";
        EXPECT_EQ(knx::getPropertyName(c.objectType, c.id, "fallback"), expected) << c.objectType << "/" << c.id;
    }
}

TEST(PropertyNames, ObjectTypesAndDatatypes) {
    const std::pair<unsigned int, const char*> types[] = {
        {0, "Dev"}, {19, "RF"}, {11, "IP"}, {5, nullptr}, {12, nullptr}, {5000, nullptr}, {5001, "User"},
        {Largest, "User"}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(knx::getInterfaceObjectTypeName(type, ""), name ? name : "") << type;

    const std::pair<unsigned int, const char*> datatypes[] = {
        {0x00, "Ctrl"}, {0x05, "KnxFloat"}, {0x10, "VarLen"}, {0x11, "Gen01"}, {0x24, "Gen20"}, {37, "Ref"},
        {38, nullptr}, {46, nullptr}, {47, "Utf8"}, {54, "Scal"}, {55, nullptr}, {60, "NeVl"}, {62, "Func"},
        {63, nullptr}, {Largest, nullptr}};
    for (const auto& [code, name] : datatypes)
        EXPECT_EQ(knx::getPropertyDataTypeName(code, "?"), name ? name : "?") << code;
}

TEST(CodeTexts, Float16) {
    const std::tuple<unsigned char, unsigned char, float> values[] = {
        {0x0C, 0x1A, 21.0f},         {0x87, 0x9C, -1.0f},          {0x00, 0x00, 0.0f},
        {0x7F, 0xFE, 670433.25f},    {0xF8, 0x00, -671088.625f},   {0xFF, 0xFF, -327.68f}};
    for (const auto& [high, low, expected] : values)
        EXPECT_EQ(knx::decodeFloat16(high, low), expected) << int(high) << " " << int(low);
    try {
        knx::decodeFloat16(0x7F, 0xFF);
        FAIL() << "7F FF is no value";
    } catch (const Poco::Exception& invalid) {
        EXPECT_EQ(invalid.message(), "Invalid KNX float value");
        EXPECT_EQ(invalid.code(), 0);
    }
}

TEST(CodeTexts, RestartErrorsAndServiceTypes) {
    EXPECT_EQ(knx::getRestartErrorShortText(0), "Success");
    EXPECT_EQ(knx::getRestartErrorShortText(3), "ChNum");
    EXPECT_EQ(knx::getRestartErrorShortText(4), "Unknown");
    const std::pair<unsigned short, const char*> services[] = {
        {0x0201, "Search.req"},   {0x020C, "ExtSearch.res"}, {0x0311, "DevConfig.ack"},
        {0x0425, "TunnFeature.info"}, {0x0531, "RoutingLost"}, {0x0532, "Unknown"},
        {0x0533, "RoutingSysBroadcast"}, {0x0955, "TimerNotify"}, {0x0000, "Unknown"}};
    for (const auto& [type, name] : services)
        EXPECT_EQ(frame::knxnetip::getServiceTypeName(type), name) << type;
}

TEST(ApduTypes, NinetyNineServicesOfTheKnxRegistry) {
    const auto types = frame::knx::getApduTypes();
    ASSERT_EQ(types.size(), 99u);
    EXPECT_EQ(types.front(), std::make_pair(std::string("ADCRead"), static_cast<unsigned short>(6)));
    EXPECT_EQ(types.back(), std::make_pair(std::string("UserMessageManufacturer6"), static_cast<unsigned short>(0x2FE)));
    // The registry's names in its order, less the 22 names of telegram parts and local messages.
    int previous = 0;
    for (const auto& [name, apci] : types) {
        const int index = frame::knx::getFrameNameIndex()->indexOf(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
        EXPECT_LE(apci, 0x3FF) << name;
    }
}

}  // namespace
