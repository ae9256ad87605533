// The two cEMI control fields: defaults, bit fields, init and their descriptions.
#include "frame/FrameException.h"
#include "frame/knx/ControlField.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

// A default first field is 0xBC, 1011 1100. Bit 7 gives frame type 1, bit 5 the repeat flag, bit 4
// the system broadcast flag and bits 3-2 priority 3. Bits 1 and 0 have no getter and are checked
// only through the description.
TEST(ControlField, Defaults) {
    const ControlField1 first;
    EXPECT_EQ(first.getBytes(), hex("BC"));
    EXPECT_EQ(first.getFrameType(), 1);
    EXPECT_EQ(first.getRepeatFlag(), 1);
    EXPECT_EQ(first.getSystemBroadcastFlag(), 1);
    EXPECT_EQ(first.getPriority(), 3);
    const PropertyCollection firstProperties = describe(first);
    EXPECT_EQ(valueOf<unsigned char>(firstProperties, "acknowledge_request_flag"), 0);
    EXPECT_EQ(valueOf<unsigned char>(firstProperties, "confirm_flag"), 0);

    // The default second field 0x60 is 0110 0000. It describes as address type 0 from bit 7, hop
    // count 6 from bits 6-4 and extended frame format 0 from the low nibble.
    const ControlField2 second;
    EXPECT_EQ(second.getBytes(), hex("60"));
    const PropertyCollection secondProperties = describe(second);
    EXPECT_EQ(valueOf<std::string>(secondProperties, "frame.name"), "ControlField2");
    EXPECT_EQ(valueOf<unsigned char>(secondProperties, "destination_address_type"), 0);
    EXPECT_EQ(valueOf<unsigned char>(secondProperties, "hop_count"), 6);
    EXPECT_EQ(valueOf<unsigned char>(secondProperties, "extended_frame_format"), 0);
}

TEST(ControlField, FirstFieldBits) {
    struct Case {
        unsigned char byte;
        unsigned char frameType, repeat, systemBroadcast, priority, acknowledge, confirm;
    };
    // No accessor reads bit 6. 0x57, 0101 0111, sets it yet gives frame type 0 and repeat 0, while
    // bit 4 gives system broadcast 1, bits 3-2 priority 1 and the two low bits both remaining
    // flags.
    for (const Case& c : {Case{0xB0, 1, 1, 1, 0, 0, 0}, Case{0xAC, 1, 1, 0, 3, 0, 0}, Case{0x00, 0, 0, 0, 0, 0, 0},
                          Case{0x57, 0, 0, 1, 1, 1, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const ControlField1 field(&c.byte, 1, true);
        EXPECT_EQ(field.getFrameType(), c.frameType);
        EXPECT_EQ(field.getRepeatFlag(), c.repeat);
        EXPECT_EQ(field.getSystemBroadcastFlag(), c.systemBroadcast);
        EXPECT_EQ(field.getPriority(), c.priority);
        const PropertyCollection properties = describe(field);
        EXPECT_EQ(valueOf<unsigned char>(properties, "frame_type_flag"), c.frameType);
        EXPECT_EQ(valueOf<unsigned char>(properties, "repeat_flag"), c.repeat);
        EXPECT_EQ(valueOf<unsigned char>(properties, "system_broadcast_flag"), c.systemBroadcast);
        EXPECT_EQ(valueOf<unsigned char>(properties, "priority"), c.priority);
        EXPECT_EQ(valueOf<unsigned char>(properties, "acknowledge_request_flag"), c.acknowledge);
        EXPECT_EQ(valueOf<unsigned char>(properties, "confirm_flag"), c.confirm);
    }
}

TEST(ControlField, FrameTypeNamesAreAttributes) {
    const unsigned char extended = 0x00;
    // The byte is 0x00, yet the enum names are still written, so they do not depend on the flag's
    // value.
    const PropertyCollection properties = describe(ControlField1(&extended, 1, true));
    EXPECT_EQ(properties.getAttribute("frame_type_flag.enum.count", {}).extract<Poco::Int32>(), 2);
    EXPECT_EQ(properties.getAttribute("frame_type_flag.enum.0.key", {}).extract<std::string>(), "Extended Frame");
    EXPECT_EQ(properties.getAttribute("frame_type_flag.enum.0.value", {}).extract<std::string>(), "0");
    EXPECT_EQ(properties.getAttribute("frame_type_flag.enum.1.key", {}).extract<std::string>(), "Standard Frame");
    EXPECT_EQ(properties.getAttribute("frame_type_flag.enum.1.value", {}).extract<std::string>(), "1");
    // Only the frame type flag carries enum attributes: one count plus a key and a value for each
    // of its two entries make five in all.
    EXPECT_EQ(properties.getAttributes().size(), 5u);
}

TEST(ControlField, SecondFieldBits) {
    const unsigned char byte = 0xE5;
    // 0xE5 is 1110 0101. Bit 7 gives address type 1, bits 6-4 hop count 6 and the low nibble
    // extended frame format 5.
    const PropertyCollection properties = describe(ControlField2(&byte, 1, true));
    EXPECT_EQ(valueOf<unsigned char>(properties, "destination_address_type"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "hop_count"), 6);
    EXPECT_EQ(valueOf<unsigned char>(properties, "extended_frame_format"), 5);
}

TEST(ControlField, InitKeepsTheBitsItDoesNotOwn) {
    // For the first field init writes every bit but bit 6. From 0x43 it keeps bit 6 and gives 0xBC
    // | 0x40 = 0xFC, so the two low flags set in 0x43 are cleared.
    EXPECT_EQ(initialised<ControlField1>(hex("43")), hex("FC"));
    // For the second field init writes only the hop count. 0x9F keeps bit 7 and its low nibble 0xF
    // and gets 110 in bits 6-4, giving 0xEF.
    EXPECT_EQ(initialised<ControlField2>(hex("9F")), hex("EF"));
}

TEST(ControlField, LengthRules) {
    const Bytes three = hex("2C 11 22");
    // Zero bytes fail at construction, but extra bytes do not. The three-byte frame below is
    // accepted, describes size 3, and takes its priority from the first byte, 0x2C, whose bits 3-2
    // are both set.
    EXPECT_EQ(codeThrownBy([&] { ControlField1(three.data(), 0, true); }), BufferTooSmallCode);
    EXPECT_EQ(codeThrownBy([&] { ControlField2(three.data(), 0, true); }), BufferTooSmallCode);
    const PropertyCollection properties = describe(ControlField1(three.data(), three.size(), true));
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 3u);
    EXPECT_EQ(valueOf<unsigned char>(properties, "priority"), 3);

    ControlField1 emptied;
    // Assigning an empty buffer skips the constructor's length check, so the failure moves to the
    // getters. They throw out of bounds, and the description marks every field unreadable yet
    // still writes the enum attributes.
    emptied.assign(Buffer());
    EXPECT_EQ(codeThrownBy([&] { emptied.getPriority(); }), OutOfBoundsCode);
    const PropertyCollection unreadable = describe(emptied);
    for (const char* key : {"frame_type_flag", "repeat_flag", "system_broadcast_flag", "priority",
                            "acknowledge_request_flag", "confirm_flag"})
        EXPECT_TRUE(isUnreadable(unreadable, key)) << key;
    EXPECT_TRUE(unreadable.hasAttribute("frame_type_flag.enum.count"));
}
