// The descriptions of the 68 application-service frames: keys in the order they are written (seen
// through the change signal), the exact type of every value, enumerations right after their field,
// "---" for a field that cannot be read or stored, and each class's minimum length and init.
#include "../support/KnxFrameTestHelpers.h"
#include "frame/FrameException.h"
#include "frame/knx/Adc.h"
#include "frame/knx/Authorize.h"
#include "frame/knx/DeviceDescriptor.h"
#include "frame/knx/Factory.h"
#include "frame/knx/FileStream.h"
#include "frame/knx/FunctionProperty.h"
#include "frame/knx/GroupPropValue.h"
#include "frame/knx/GroupValue.h"
#include "frame/knx/IndividualAddress.h"
#include "frame/knx/Memory.h"
#include "frame/knx/MemoryExt.h"
#include "frame/knx/NetworkParameter.h"
#include "frame/knx/PropertyValue.h"
#include "frame/knx/Restart.h"
#include "frame/knx/Router.h"
#include "frame/knx/UserMessage.h"
#include "support/TestEnvironment.h"

#include <Poco/Types.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using Poco::Dynamic::Var;
using vormek::utility::PropertyCollection;

namespace {

// Each helper fixes the integer width of an expected value, so a field described at the wrong
// width fails through shown even when the number matches.
Var u8(unsigned value) { return Var(static_cast<Poco::UInt8>(value)); }
Var u16(unsigned value) { return Var(static_cast<Poco::UInt16>(value)); }
Var u32(unsigned value) { return Var(static_cast<Poco::UInt32>(value)); }
// Expected byte fields come from hex text, and bytes("") stands for an empty "data".
Var bytes(const char* text) { return Var(hex(text)); }

using Written = std::vector<std::pair<std::string, Var>>;

// Every setProperty of a description, in order.
Written written(const Buffer& frame, PropertyCollection& properties) {
    // The lambda holds order by reference and records each key and value in the order setProperty
    // fires, repeated keys included.
    Written order;
    properties.changeSignal().connect([&](const std::string& key, const Var& value) { order.emplace_back(key, value); });
    frame.toProperties(properties);
    return order;
}

// A fresh collection, so only this frame's writes are recorded.
Written written(const Buffer& frame) {
    PropertyCollection properties;
    return written(frame, properties);
}

// The value with its type, for comparisons and messages.
std::string shown(const Var& value) {
    // Bytes are shown as hex, and other values as their type name plus their string form. Two
    // values therefore compare equal only with the same type and text.
    if (value.type() == typeid(Bytes))
        return "bytes[" + talvo::test::toHex(value.extract<Bytes>()) + "]";
    return std::string(value.type().name()) + "(" + value.convert<std::string>() + ")";
}

// One description case: apdu is hex text and name is the expected "frame.name". fields lists the
// writes expected after the four "frame." entries.
struct DescriptionCase {
    const char* apdu;
    const char* name;
    Written fields;  // from "apci" on
};

const std::vector<DescriptionCase>& descriptionCases() {
    // Built once on first use. Short services keep data in the low 6 bits of the 10-bit field: "41
    // 81 05" is 0x4181, whose 0x181 splits into apci 0x181 >> 6 = 6 and channel_nr 1. The top six
    // bits, like FC in "FC 81", belong to no field. Bytes beyond a fixed layout, like 55 after
    // MemoryRead, are not described. "02 C9 05 34" without a return code becomes
    // FunctionPropertyStateResponse_Negative.
    static const std::vector<DescriptionCase> cases{
        {"00 00", "GroupValueRead", {{"apci", u16(0)}}},
        {"00 7F", "GroupValueResponseShort", {{"apci", u16(1)}, {"data", u8(63)}}},
        {"00 40 01", "GroupValueResponse", {{"apci", u16(1)}, {"data", bytes("01")}}},
        {"FC 81", "GroupValueWriteShort", {{"apci", u16(2)}, {"data", u8(1)}}},
        {"00 80 0C 1A", "GroupValueWrite", {{"apci", u16(2)}, {"data", bytes("0C 1A")}}},
        {"41 81 05", "ADCRead", {{"apci", u16(6)}, {"channel_nr", u8(1)}, {"read_count", u8(5)}}},
        {"01 C4 08 12 34 99", "ADCResponse",
         {{"apci", u16(7)}, {"channel_nr", u8(4)}, {"read_count", u8(8)}, {"sum", u16(0x1234)}}},
        {"02 03 12 34 55", "MemoryRead", {{"apci", u16(8)}, {"number", u8(3)}, {"address", u16(0x1234)}}},
        {"02 40 10 00", "MemoryResponse",
         {{"apci", u16(9)}, {"number", u8(0)}, {"address", u16(0x1000)}, {"data", bytes("")}}},
        {"02 8C 10 00 01 02 03", "MemoryWrite",
         {{"apci", u16(10)}, {"number", u8(12)}, {"address", u16(0x1000)}, {"data", bytes("01 02 03")}}},
        {"03 02", "DeviceDescriptorRead", {{"apci", u16(12)}, {"descriptor_type", u8(2)}}},
        {"43 40 07 05", "DeviceDescriptorResponse",
         {{"apci", u16(13)}, {"descriptor_type", u8(0)}, {"device_descriptor", bytes("07 05")}}},
        {"03 81 07", "RestartType0", {{"apci", u16(14)}, {"response", u8(0)}, {"restart_type", u8(1)}}},
        {"03 9F 05 01", "RestartType1",
         {{"apci", u16(14)}, {"response", u8(0)}, {"restart_type", u8(1)}, {"erase_code", u8(5)},
          {"channel_number", u8(1)}}},
        {"03 A1 00 01 2C", "RestartType1Response",
         {{"apci", u16(14)}, {"response", u8(1)}, {"restart_type", u8(1)}, {"error_code", u8(0)},
          {"process_time", u16(300)}}},
        {"00 C0 11 05", "IndividualAddressWrite", {{"apci", u16(192)}, {"new_address", u16(4357)}}},
        {"01 00 77", "IndividualAddressRead", {{"apci", u16(256)}}},
        {"01 40", "IndividualAddressResponse", {{"apci", u16(320)}}},
        {"01 FB 04 01 23 45 01 02 03 04 05 06 07 08 09 0A", "MemoryExtWrite",
         {{"apci", u16(507)}, {"number", u8(4)}, {"address", u32(0x012345)}, {"data", bytes("01 02 03 04 05 06 07 08 09 0A")}}},
        {"01 FC 00 01 23 45", "MemoryExtWriteResponse",
         {{"apci", u16(508)}, {"return_code", u8(0)}, {"address", u32(0x012345)}, {"data", bytes("")}}},
        {"01 FD 02 FF 00 10 AA", "MemoryExtRead", {{"apci", u16(509)}, {"number", u8(2)}, {"address", u32(0xFF0010)}}},
        {"01 FE F1 01 23 45 AA", "MemoryExtReadResponse",
         {{"apci", u16(510)}, {"return_code", u8(241)}, {"address", u32(74565)}, {"data", bytes("AA")}}},
        {"02 C0 A3 12 34 FF", "UserMemoryRead",
         {{"apci", u16(704)}, {"address_extension", u8(10)}, {"number", u8(3)}, {"address", u16(0x1234)}}},
        {"02 C1 12 00 10 AB", "UserMemoryResponse",
         {{"apci", u16(705)}, {"address_extension", u8(1)}, {"number", u8(2)}, {"address", u16(0x0010)}, {"data", bytes("AB")}}},
        {"02 C2 01 00 20", "UserMemoryWrite",
         {{"apci", u16(706)}, {"address_extension", u8(0)}, {"number", u8(1)}, {"address", u16(0x0020)}, {"data", bytes("")}}},
        {"02 C4 01 12 34 FE 01", "UserMemoryBitWrite",
         {{"apci", u16(708)}, {"number", u8(1)}, {"address", u16(0x1234)}, {"data", bytes("FE 01")}}},
        {"42 C7 01 02", "FunctionPropertyCommand",
         {{"apci", u16(711)}, {"object_index", u8(1)}, {"property_id", u8(2)}, {"data", bytes("")}}},
        {"02 C8 05 34 01", "FunctionPropertyStateRead",
         {{"apci", u16(712)}, {"object_index", u8(5)}, {"property_id", u8(52)}, {"data", bytes("01")}}},
        {"02 C9 05 34 F1 01 02", "FunctionPropertyStateResponse",
         {{"apci", u16(713)}, {"object_index", u8(5)}, {"property_id", u8(52)}, {"return_code", u8(241)},
          {"data", bytes("01 02")}}},
        {"02 C9 05 34", "FunctionPropertyStateResponse_Negative",
         {{"apci", u16(713)}, {"object_index", u8(5)}, {"property_id", u8(52)}}},
        {"02 F8 01 02", "UserMessageManufacturer0", {{"apci", u16(760)}, {"data", bytes("01 02")}}},
        {"02 F9", "UserMessageManufacturer1", {{"apci", u16(761)}, {"data", bytes("")}}},
        {"02 FA 01", "UserMessageManufacturer2", {{"apci", u16(762)}, {"data", bytes("01")}}},
        {"02 FB", "UserMessageManufacturer3", {{"apci", u16(763)}, {"data", bytes("")}}},
        {"02 FC 01 02 03", "UserMessageManufacturer4", {{"apci", u16(764)}, {"data", bytes("01 02 03")}}},
        {"02 FD FF", "UserMessageManufacturer5", {{"apci", u16(765)}, {"data", bytes("FF")}}},
        {"02 FE 00", "UserMessageManufacturer6", {{"apci", u16(766)}, {"data", bytes("00")}}},
        {"03 C0 01", "RoutingTableOpen", {{"apci", u16(960)}}},
        {"03 C1 02 01 00", "RoutingTableRead", {{"apci", u16(961)}, {"number", u8(2)}, {"address", u16(256)}}},
        {"03 C2 02 01 00 11 22", "RoutingTableResponse",
         {{"apci", u16(962)}, {"number", u8(2)}, {"address", u16(256)}, {"data", bytes("11 22")}}},
        {"03 C3 01 00 10", "RoutingTableWrite",
         {{"apci", u16(963)}, {"number", u8(1)}, {"address", u16(16)}, {"data", bytes("")}}},
        {"03 C8 04 20 00 01", "RouterMemoryRead", {{"apci", u16(968)}, {"number", u8(4)}, {"address", u16(0x2000)}}},
        {"03 C9 02 01 00 11 22", "RouterMemoryResponse",
         {{"apci", u16(969)}, {"number", u8(2)}, {"address", u16(256)}, {"data", bytes("11 22")}}},
        {"03 CA 01 00 10 01 02 03 04", "RouterMemoryWrite",
         {{"apci", u16(970)}, {"number", u8(1)}, {"address", u16(16)}, {"data", bytes("01 02 03 04")}}},
        {"03 CD FF", "RouterStatusRead", {{"apci", u16(973)}, {"function", u8(255)}}},
        {"03 CE 01 02", "RouterStatusResponse", {{"apci", u16(974)}, {"function", u8(1)}}},
        {"03 CF 00", "RouterStatusWrite", {{"apci", u16(975)}, {"function", u8(0)}}},
        {"03 D0 01 12 34 FE 01", "MemoryBitWrite",
         {{"apci", u16(976)}, {"number", u8(1)}, {"address", u16(0x1234)}, {"data", bytes("FE 01")}}},
        {"03 D1 7F 11 22 33 44 55", "AuthorizeRequest", {{"apci", u16(977)}, {"key", u32(0x11223344)}}},
        {"03 D2 00", "AuthorizeResponse", {{"apci", u16(978)}, {"level", u8(0)}}},
        {"03 D3 01 AA BB CC DD", "KeyWrite", {{"apci", u16(979)}, {"level", u8(1)}, {"key", u32(0xAABBCCDD)}}},
        {"03 D4 FF 01", "KeyResponse", {{"apci", u16(980)}, {"level", u8(255)}}},
        {"03 D5 01 0E 10 01 99", "PropertyValueRead",
         {{"apci", u16(981)}, {"object_index", u8(1)}, {"property_id", u8(14)}, {"nr_of_elem", u8(1)},
          {"start_index", u16(1)}}},
        {"43 D6 00 0E 10 01 12 34", "PropertyValueResponse",
         {{"apci", u16(982)}, {"object_index", u8(0)}, {"property_id", u8(14)}, {"nr_of_elem", u8(1)},
          {"start_index", u16(1)}, {"data", bytes("12 34")}}},
        {"03 D7 02 05 0F FF", "PropertyValueWrite",
         {{"apci", u16(983)}, {"object_index", u8(2)}, {"property_id", u8(5)}, {"nr_of_elem", u8(0)},
          {"start_index", u16(4095)}, {"data", bytes("")}}},
        {"03 D8 01 02 03 04", "PropertyDescriptionRead",
         {{"apci", u16(984)}, {"object_index", u8(1)}, {"property_id", u8(2)}, {"property_index", u8(3)}}},
        {"03 D9 01 02 03 C5 F0 0A 32 EE", "PropertyDescriptionResponse",
         {{"apci", u16(985)}, {"object_index", u8(1)}, {"property_id", u8(2)}, {"property_index", u8(3)},
          {"write_enabled", u8(1)}, {"type", u8(5)}, {"max_nr_of_elem", u16(10)}, {"read_level_access", u8(3)},
          {"write_level_access", u8(2)}}},
        {"03 DA 00 0B 17 01", "NetworkParameterRead",
         {{"apci", u16(986)}, {"object_type", u16(11)}, {"pid", u8(23)}, {"test_info", bytes("01")}}},
        {"03 DB 00 0B 17 01 02 03", "NetworkParameterResponse",
         {{"apci", u16(987)}, {"object_type", u16(11)}, {"pid", u8(23)}, {"test_info_response", bytes("01 02 03")}}},
        {"03 E4 00 0B 17", "NetworkParameterWrite",
         {{"apci", u16(996)}, {"object_type", u16(11)}, {"pid", u8(23)}, {"test_info", bytes("")}}},
        {"03 DC 00 FA 12 34 56 78", "IndividualAddressSerialNumberRead",
         {{"apci", u16(988)}, {"serial_number", bytes("00 FA 12 34 56 78")}}},
        {"03 DD 00 FA 12 34 56 78 01 02 03 04", "IndividualAddressSerialNumberResponse",
         {{"apci", u16(989)}, {"serial_number", bytes("00 FA 12 34 56 78")}}},
        {"03 DE 01 02 03 04 05 06 12 34 00 00 00 00", "IndividualAddressSerialNumberWrite",
         {{"apci", u16(990)}, {"serial_number", bytes("01 02 03 04 05 06")}, {"new_address", u16(0x1234)}}},
        {"03 E8 01 2C 03 35 0A", "GroupPropValueRead",
         {{"apci", u16(1000)}, {"object_type", u16(300)}, {"object_instance", u8(3)}, {"property_id", u8(53)}}},
        {"03 E9 80 01 01 02", "GroupPropValueResponse",
         {{"apci", u16(1001)}, {"object_type", u16(32769)}, {"object_instance", u8(1)}, {"property_id", u8(2)},
          {"data", bytes("")}}},
        {"03 EA 01 2C 03 35 0A 0B", "GroupPropValueWrite",
         {{"apci", u16(1002)}, {"object_type", u16(300)}, {"object_instance", u8(3)}, {"property_id", u8(53)},
          {"data", bytes("0A 0B")}}},
        {"03 EB 00 0B 01 36 FF", "GroupPropValueInfoReport",
         {{"apci", u16(1003)}, {"object_type", u16(11)}, {"object_instance", u8(1)}, {"property_id", u8(54)},
          {"data", bytes("FF")}}},
        {"43 F0 52 AA BB CC", "FileStreamInfoReport",
         {{"apci", u16(1008)}, {"file_handle", u8(5)}, {"file_block_sequence_number", u8(2)},
          {"file_block", bytes("AA BB CC")}}},
    };
    return cases;
}

// The ASSERT on the sizes returns from this helper before the loop could index past either vector.
// Each entry is then compared by key and by shown value, with the case's hex as context.
void expectWritten(const Written& actual, const Written& expected, const std::string& context) {
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << context;
        EXPECT_EQ(shown(actual[i].second), shown(expected[i].second)) << context << " " << expected[i].first;
    }
}

}  // namespace

// Each case goes through Factory::create, so the factory must pick the class from the bytes alone.
// Each description must begin with the whole input, its size as a 32-bit value, the protocol "knx"
// and the class name. The set counts distinct names, so 68 means no two cases share a class.
TEST(ApduDescription, EveryClassWritesItsKeysInOrderWithExactTypes) {
    std::set<std::string> names;
    for (const DescriptionCase& c : descriptionCases()) {
        const Bytes apdu = hex(c.apdu);
        Written expected{{"frame.data", Var(apdu)},
                         {"frame.size", u32(static_cast<unsigned>(apdu.size()))},
                         {"frame.protocol", Var(std::string("knx"))},
                         {"frame.name", Var(std::string(c.name))}};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        expectWritten(written(*Factory::create(viewOf(apdu), false)), expected, c.apdu);
        names.insert(c.name);
    }
    EXPECT_EQ(names.size(), 68u);
}

// Checks that a field's enumeration attributes are written after the field's own value and before
// the next key. It does this by noting, at each change, whether "<field>.enum.count" already
// exists.
TEST(ApduDescription, EnumerationsFollowRightAfterTheirField) {
    struct Case {
        const char* apdu;
        const char* field;
        const char* next;
        std::vector<std::string> labels;
    };
    for (const Case& c : {
             Case{"01 81 01", "channel_nr", "read_count",
                  {"0", "1 (Bus-Voltage)", "2", "3", "4 (PEI-Type)", "5", "6", "7"}},
             Case{"03 81 00 00", "erase_code", "channel_number",
                  {"(1) Confirmed Restart", "(2) Factory Reset", "(3) Reset Individual Address",
                   "(4) Reset Application Programm", "(5) Reset Parameter", "(6) Reset Links",
                   "(7) Factory Reset without IA"}},
         }) {
        const Bytes apdu = hex(c.apdu);
        const std::string count = std::string(c.field) + ".enum.count";
        PropertyCollection properties;
        std::vector<std::pair<std::string, bool>> countSeenAt;
        // The handler runs on every setProperty and reads the attributes at that moment, which
        // reveals when they were written.
        properties.changeSignal().connect([&](const std::string& key, const Var&) {
            countSeenAt.emplace_back(key, properties.hasAttribute(count));
        });
        Factory::create(viewOf(apdu), false)->toProperties(properties);
        for (const auto& [key, seen] : countSeenAt) {
            if (key == c.field)
                EXPECT_FALSE(seen) << "attributes before " << key;
            if (key == c.next)
                EXPECT_TRUE(seen) << "attributes missing before " << key;
        }
        // The count is stored as a signed 32-bit value, and each entry n has a ".key" label and a
        // ".value" string.
        const Var storedCount = properties.getAttribute(count, Var());
        ASSERT_EQ(storedCount.type(), typeid(Poco::Int32)) << c.field;
        EXPECT_EQ(storedCount.extract<Poco::Int32>(), static_cast<Poco::Int32>(c.labels.size()));
        for (std::size_t n = 0; n < c.labels.size(); ++n) {
            const std::string entry = fmt::format("{}.enum.{}", c.field, n);
            EXPECT_EQ(properties.getAttribute(entry + ".key", Var()).extract<std::string>(), c.labels[n]);
            // erase_code entries are numbered from 1, while channel_nr entries are numbered from
            // 0.
            const unsigned value = std::string(c.field) == "erase_code" ? n + 1 : n;
            EXPECT_EQ(properties.getAttribute(entry + ".value", Var()).extract<std::string>(), std::to_string(value));
        }
    }
    // Values without an entry keep their number and the same entries.
    const Bytes channel63 = hex("01 BF 01");
    // 0x1BF & 0x3F = 63 lies outside the eight labels, yet the field is still stored as the plain
    // number.
    EXPECT_EQ(valueOf<unsigned char>(describe(ADCRead(channel63.data(), channel63.size(), true)), "channel_nr"), 63);
}

TEST(ApduDescription, UnreadableOrUnstorableFieldsBecomeDashesAndTheRestFollows) {
    // Unreadable: a frame loaded with fewer bytes than its class needs.
    const Bytes full = hex("03 D6 01 0E 10 01 12 34");
    // The frame is built over all eight bytes because fewer than its six-byte minimum would throw.
    // assign then shrinks it to five, so only half of the word holding start_index is present.
    PropertyValueResponse shortened(full.data(), full.size(), true);
    shortened.assign(hex("03 D6 01 0E 10"));
    const PropertyCollection described = describe(shortened);
    // nr_of_elem comes from the high nibble of byte 4 alone (0x10 gives 1), so it stays readable.
    EXPECT_EQ(valueOf<unsigned char>(described, "nr_of_elem"), 1);
    EXPECT_TRUE(isUnreadable(described, "start_index"));
    EXPECT_TRUE(isUnreadable(described, "data"));

    // Unstorable: the collection refuses the first value of "object_instance".
    const Bytes apdu = hex("03 EA 01 2C 03 35 0A 0B");
    PropertyCollection properties;
    bool refused = false;
    // The handler throws once, for the first non-string value of "object_instance". The string
    // written in its place passes, and the later keys are still described.
    properties.changeSignal().connect([&](const std::string& key, const Var& value) {
        if (key == "object_instance" && !refused && value.type() != typeid(std::string)) {
            refused = true;
            throw Poco::RuntimeException("refused");
        }
    });
    Factory::create(viewOf(apdu), false)->toProperties(properties);
    EXPECT_TRUE(isUnreadable(properties, "object_instance"));
    EXPECT_EQ(valueOf<unsigned char>(properties, "property_id"), 53);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), hex("0A 0B"));
}

// A class built directly over another service's bytes applies its own layout. GroupValueRead reads
// apci as 0x3D5 >> 6 = 0xF, not the 981 that PropertyValueRead reports.
TEST(ApduDescription, AClassOverAnotherServiceDescribesItsOwnLayout) {
    const Bytes apdu = hex("03 D5 01 0E 10 01");
    const PropertyCollection properties = describe(GroupValueRead(apdu.data(), apdu.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "GroupValueRead");
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0xF);

    const Bytes write = hex("00 85 01");
    // "data" is everything after the first two bytes, even though byte 1 carries 5 in its low six
    // bits.
    EXPECT_EQ(valueOf<Bytes>(describe(GroupValueWrite(write.data(), write.size(), true)), "data"), hex("01"));
    EXPECT_EQ(RestartType1(write.data(), 4, true).getResponse(), 0);
}

namespace {

struct ClassCase {
    std::string name;
    std::size_t minimum;
    std::function<void(const Bytes&)> build;
    std::function<Bytes(const Bytes&)> init;
    const char* initTo;
    const char* initFrom;  // nullptr: the minimum number of 0xFF bytes
};

// Bundles one class under test: its name from the layout, a builder that constructs over a buffer
// with the third argument true, and its init through initialised.
template <typename Frame>
ClassCase classCase(std::size_t minimum, const char* initTo, const char* initFrom = nullptr) {
    return {Frame::layout().name, minimum, [](const Bytes& b) { Frame frame(b.data(), b.size(), true); },
            [](const Bytes& b) { return initialised<Frame>(b); }, initTo, initFrom};
}

}  // namespace

// For each class, zero bytes of the minimum length construct, one byte fewer throws
// BufferTooSmallCode, and init turns the input into initTo. With FF input, bytes that stay FF are
// untouched by init: GroupValueRead turns FF FF into FC 3F, clearing only the APCI bits across
// bytes 0 and 1. Zero inputs show the defaults init writes, such as number 1 for MemoryWrite and
// count 1, index 1 for PropertyValueRead.
TEST(ApduFrames, MinimumLengthsAndInit) {
    const std::vector<ClassCase> cases{
        classCase<GroupValueRead>(2, "FC 3F"),
        classCase<GroupValueResponse>(2, "FC 7F"),
        classCase<GroupValueResponseShort>(2, "FC 7F"),
        classCase<GroupValueWrite>(2, "FC BF"),
        classCase<GroupValueWriteShort>(2, "FC BF"),
        classCase<ADCRead>(3, "FD BF FF"),
        classCase<ADCResponse>(5, "FD FF FF FF FF"),
        classCase<MemoryRead>(4, "FE 01 FF FF"),
        classCase<MemoryResponse>(4, "FE 41 FF FF"),
        classCase<MemoryWrite>(4, "02 81 00 00", "00 00 00 00"),
        classCase<MemoryBitWrite>(5, "FF D0 FF FF FF"),
        classCase<UserMemoryRead>(5, "02 C0 51 00 00", "00 00 50 00 00"),
        classCase<UserMemoryResponse>(5, "FE C1 F1 FF FF"),
        classCase<UserMemoryWrite>(5, "FE C2 F1 FF FF"),
        classCase<UserMemoryBitWrite>(5, "FE C4 FF FF FF"),
        classCase<DeviceDescriptorRead>(2, "FF 3F"),
        classCase<DeviceDescriptorResponse>(2, "FF 7F"),
        classCase<IndividualAddressWrite>(4, "00 C0 00 00", "00 00 00 00"),
        classCase<IndividualAddressRead>(2, "FD 00"),
        classCase<IndividualAddressResponse>(2, "FD 40"),
        classCase<IndividualAddressSerialNumberRead>(8, "FF DC FF FF FF FF FF FF"),
        classCase<IndividualAddressSerialNumberResponse>(12, "FF DD FF FF FF FF FF FF FF FF FF FF"),
        classCase<IndividualAddressSerialNumberWrite>(14, "FF DE FF FF FF FF FF FF FF FF FF FF FF FF"),
        classCase<AuthorizeRequest>(7, "FF D1 FF FF FF FF FF"),
        classCase<AuthorizeResponse>(3, "43 D2 00", "40 00 00"),
        classCase<KeyWrite>(7, "FF D3 FF FF FF FF FF"),
        classCase<KeyResponse>(3, "FF D4 FF"),
        classCase<RestartType0>(2, "FF 9E"),
        classCase<RestartType1>(4, "FF 9F FF FF"),
        classCase<RestartType1Response>(5, "03 A1 00 00 00", "00 00 00 00 00"),
        classCase<MemoryExtWrite>(6, "FD FB 01 FF FF FF"),
        classCase<MemoryExtWriteResponse>(6, "FD FC 00 FF FF FF"),
        classCase<MemoryExtRead>(6, "01 FD 01 00 00 00", "00 00 00 00 00 00"),
        classCase<MemoryExtReadResponse>(6, "FD FE 00 FF FF FF"),
        classCase<FunctionPropertyCommand>(4, "FE C7 FF FF"),
        classCase<FunctionPropertyStateRead>(4, "FE C8 FF FF"),
        classCase<FunctionPropertyStateResponse>(5, "FE C9 FF FF FF"),
        classCase<FunctionPropertyStateResponse_Negative>(4, "FE C9 FF FF"),
        classCase<GroupPropValueRead>(6, "FF E8 FF FF FF FF"),
        classCase<GroupPropValueResponse>(6, "FF E9 FF FF FF FF"),
        classCase<GroupPropValueWrite>(6, "FF EA FF FF FF FF"),
        classCase<GroupPropValueInfoReport>(6, "FF EB FF FF FF FF"),
        classCase<NetworkParameterRead>(5, "FF DA FF FF FF"),
        classCase<NetworkParameterResponse>(5, "FF DB FF FF FF"),
        classCase<NetworkParameterWrite>(5, "FF E4 FF FF FF"),
        classCase<PropertyValueRead>(6, "03 D5 00 00 10 01", "00 00 00 00 00 00"),
        classCase<PropertyValueResponse>(6, "FF D6 FF FF 10 01"),
        classCase<PropertyValueWrite>(6, "FF D7 FF FF 10 01"),
        classCase<PropertyDescriptionRead>(5, "FF D8 FF FF FF"),
        classCase<PropertyDescriptionResponse>(9, "FF D9 FF FF FF FF FF FF FF"),
        classCase<RoutingTableOpen>(2, "FF C0"),
        classCase<RoutingTableRead>(5, "FF C1 FF FF FF"),
        classCase<RoutingTableResponse>(5, "FF C2 FF FF FF"),
        classCase<RoutingTableWrite>(5, "FF C3 FF FF FF"),
        classCase<RouterMemoryRead>(5, "FF C8 FF FF FF"),
        classCase<RouterMemoryResponse>(5, "FF C9 FF FF FF"),
        classCase<RouterMemoryWrite>(5, "FF CA FF FF FF"),
        classCase<RouterStatusRead>(3, "FF CD FF"),
        classCase<RouterStatusResponse>(3, "FF CE FF"),
        classCase<RouterStatusWrite>(3, "03 CF 00", "00 00 00"),
        classCase<FileStreamInfoReport>(3, "FF F0 77", "FF 00 77"),
        classCase<UserMessageManufacturer0>(2, "FE F8", "FF 00"),
        classCase<UserMessageManufacturer1>(2, "FE F9"),
        classCase<UserMessageManufacturer2>(2, "FE FA"),
        classCase<UserMessageManufacturer3>(2, "FE FB"),
        classCase<UserMessageManufacturer4>(2, "FE FC"),
        classCase<UserMessageManufacturer5>(2, "FE FD"),
        classCase<UserMessageManufacturer6>(2, "FE FE", "FF 00"),
    };
    // The same count as the distinct names in the description cases.
    ASSERT_EQ(cases.size(), 68u);
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeThrownBy([&] { c.build(Bytes(c.minimum, 0)); }), 0);
        EXPECT_EQ(codeThrownBy([&] { c.build(Bytes(c.minimum - 1, 0)); }), BufferTooSmallCode);
        EXPECT_EQ(c.init(c.initFrom ? hex(c.initFrom) : Bytes(c.minimum, 0xFF)), hex(c.initTo));
    }
}

// The factory's frame over a view reports that it does not own its bytes. init must leave recorded
// unchanged and put the defaults into the frame's own bytes. The directly built frame gets the
// same defaults. After shrinking to five bytes, init throws OutOfBoundsCode, because the count and
// index word needs byte 5.
TEST(ApduFrames, InitWritesIntoAnOwnedCopyAndFailsOnTooFewBytes) {
    const Bytes recorded = hex("03 D5 00 00 00 00");
    const Buffer::Ptr made = Factory::create(viewOf(recorded), false);
    auto& frame = dynamic_cast<AbstractProtocolFrame&>(*made);
    EXPECT_FALSE(frame.isOwning());
    frame.init();
    EXPECT_EQ(recorded, hex("03 D5 00 00 00 00"));
    EXPECT_EQ(frame.getBytes(), hex("03 D5 00 00 10 01"));

    PropertyValueRead copy(recorded.data(), recorded.size(), false);
    copy.init();
    EXPECT_EQ(copy.getBytes(), hex("03 D5 00 00 10 01"));
    copy.assign(hex("03 D5 00 00 00"));
    EXPECT_EQ(codeThrownBy([&] { copy.init(); }), OutOfBoundsCode);
}
