// cEMI bus-monitor and raw messages: the kinds of raw frame, the data frame's fields with the APDU
// from the factory, where a short frame stops the description, and additional information.
#include "frame/FrameException.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/Busmonitor.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// A_GroupValue_Write 1 from 1.1.1 to 1/2/2, standard and extended.
const char* const StandardData = "2B 00 BC 11 01 0A 02 E1 00 81 3A";
// Same telegram in the extended layout: control bytes 3C E0, source 11 01, destination 0A 02, a
// separate length byte 01, TPCI 00, then 81 and the checksum 3A.
const char* const ExtendedData = "2B 00 3C E0 11 01 0A 02 01 00 81 3A";

// The view refers to the caller's bytes, which must outlive it.
Busmonitor over(const Bytes& bytes) {
    return Busmonitor(bytes.data(), bytes.size(), true);
}

// The description up to the exception it lets out, and that exception's code (0 for none).
std::pair<PropertyCollection, int> describeUntilThrown(const std::string& text) {
    const Bytes bytes = hex(text);
    PropertyCollection properties;
    const int code = codeThrownBy([&] { over(bytes).toProperties(properties); });
    return {properties, code};
}

}  // namespace

TEST(Busmonitor, Validity) {
    // These cases show a frame needs an accepted message code (10, 2B, 2D and 2F here, not 29) and
    // a byte after the code and info-length pair.
    const std::vector<std::pair<const char*, bool>> cases{
        {"2B 00", false}, {"2B 00 CC", true}, {"10 00 CC", true}, {"2D 00 CC", true},
        {"2F 00 CC", true}, {"29 00 CC", false}, {"", false},
    };
    for (const auto& [text, valid] : cases) {
        const Bytes bytes = hex(text);
        EXPECT_EQ(Busmonitor(bytes.data(), bytes.size(), true).isValid(), valid) << text;
    }
}

TEST(Busmonitor, AcknowledgePollAndInvalidFrames) {
    const Bytes ack = hex("2B 00 CC");
    const auto properties = describe(over(ack));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "Busmonitor");
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "knx");
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x2B);
    // With info length 0, the byte at offset 2 is the raw frame's first byte.
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info_length"), 0);
    EXPECT_EQ(valueOf<std::string>(properties, "frame_format"), "l_ack");
    EXPECT_EQ(valueOf<unsigned char>(properties, "l_ack_type"), 0xCC);
    // The AdditionalInfo sub-frame is described even when empty, but without an entry count.
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.frame.name"), "AdditionalInfo");
    EXPECT_FALSE(properties.hasProperty("additional_info.#_info"));
    // frame.size covers all three bytes: code, info length and the acknowledge byte.
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 3u);

    const std::vector<std::pair<const char*, const char*>> kinds{
        {"2B 00 F0", "l_poll"}, {"2B 00 E1", "l_invalid"}, {"2B 00 00", "l_ack"}, {StandardData, "l_data"}};
    for (const auto& [text, kind] : kinds) {
        const Bytes bytes = hex(text);
        EXPECT_EQ(valueOf<std::string>(describe(over(bytes)), "frame_format"), kind) << text;
    }
}

TEST(Busmonitor, StandardDataFrame) {
    const Bytes bytes = hex(StandardData);
    const Busmonitor frame = over(bytes);
    EXPECT_TRUE(frame.isDataFrame());
    EXPECT_FALSE(frame.isExtendedFrame());
    EXPECT_TRUE(frame.hasApdu());
    const auto properties = describe(frame);
    // These fields come from the control byte BC; frame type 1 marks the standard layout.
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.frame_type_flag"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.repeat_flag"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.priority"), 3);
    // In the standard layout, E1 after the addresses packs three fields. Bit 7 gives address type
    // 1, bits 6..4 give hop count 6, and the low nibble gives length 1.
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.destination_address_type"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.hop_count"), 6);
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_EQ(valueOf<unsigned short>(properties, "destination"), 0x0A02);
    EXPECT_EQ(valueOf<unsigned char>(properties, "npdu.length"), 1);
    EXPECT_EQ(valueOf<std::string>(properties, "tpdu.frame.name"), "TPDU");
    EXPECT_EQ(valueOf<unsigned char>(properties, "tpdu.numbered"), 0);
    // The APDU view leaves the checksum out.
    EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex("00 81"));
    // The checksum is the last byte, after the APDU.
    EXPECT_EQ(valueOf<unsigned char>(properties, "checksum"), 0x3A);
    // A standard frame describes no extended-frame-format field.
    EXPECT_FALSE(properties.hasProperty("control_field_2.extended_frame_format"));
}

TEST(Busmonitor, ExtendedDataFrame) {
    const Bytes bytes = hex(ExtendedData);
    const auto properties = describe(over(bytes));
    // Frame type 0 selects the extended layout, where the second control byte E0 gets its own
    // ControlField2 view.
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.frame_type_flag"), 0);
    EXPECT_EQ(valueOf<std::string>(properties, "control_field_2.frame.name"), "ControlField2");
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.hop_count"), 6);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.extended_frame_format"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_EQ(valueOf<unsigned char>(properties, "npdu.length"), 1);
    EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex("00 81"));
}

TEST(Busmonitor, ShortFrames) {
    // No room for an APDU: the TPCI is the checksum.
    const auto noApdu = describeUntilThrown("2B 00 BC 11 01 0A 02 E1 3A");
    // Described fully without an exception.
    EXPECT_EQ(noApdu.second, 0);
    EXPECT_FALSE(keysOf(noApdu.first).empty());
    EXPECT_FALSE(noApdu.first.hasProperty("apdu.frame.data"));
    EXPECT_TRUE(noApdu.first.hasProperty("tpdu.frame.name"));

    // The description stops after control field 1: the source needs two bytes but one remains, so
    // it throws out-of-bounds and keeps the earlier keys.
    const auto header = describeUntilThrown("2B 00 BC 11");
    EXPECT_EQ(header.second, OutOfBoundsCode);
    EXPECT_TRUE(header.first.hasProperty("control_field_1.priority"));
    EXPECT_FALSE(header.first.hasProperty("source"));

    EXPECT_EQ(describeUntilThrown("2B 09 01 02 03").second, OutOfBoundsCode) << "no byte after the information";
    // Two bytes end before the control byte, and one byte ends before the info length.
    EXPECT_EQ(describeUntilThrown("2B 00").second, OutOfBoundsCode);
    EXPECT_EQ(describeUntilThrown("2B").second, OutOfBoundsCode);
}

TEST(Busmonitor, AdditionalInformation) {
    // Info length 3 covers the entry 03 01 A3, and the control byte CC follows it.
    const Bytes bytes = hex("2B 03 03 01 A3 CC");
    const auto properties = describe(over(bytes));
    EXPECT_EQ(valueOf<std::string>(properties, "frame_format"), "l_ack");
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info.0_info.type"), 3);
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.0_info.info:description"), "Seq=3 F P");
    EXPECT_EQ(valueOf<unsigned int>(properties, "additional_info.#_info"), 1u);
    // The attribute map is that of the additional information.
    EXPECT_TRUE(properties.hasAttribute("0_info.description"));
}

TEST(Busmonitor, SetAdditionalInfo) {
    Busmonitor frame;
    // A default frame has at least three bytes. Byte 2 is the first byte after the empty
    // information.
    frame.setByte(2, 0x77);
    const Bytes block = hex("04 02 00 2A 06 04 00 01 00 00");
    // Setting a block writes its length into byte 1 and inserts the block before the old byte 2,
    // growing the frame. A shorter block shrinks it again, with 0x77 staying last.
    frame.setAdditionalInfo(Buffer(block));
    EXPECT_EQ(frame.getBytes(), hex("00 0A 04 02 00 2A 06 04 00 01 00 00 77"));
    frame.setAdditionalInfo(Buffer(hex("03 01 A3")));
    EXPECT_EQ(frame.getBytes(), hex("00 03 03 01 A3 77"));

    Bytes viewed = hex("2B 00 CC");
    Busmonitor view(viewed.data(), viewed.size(), true);
    // The view over the caller's bytes throws rather than growing. A 256-byte block does not fit
    // the one-byte length field at byte 1.
    EXPECT_THROW(view.setAdditionalInfo(Buffer(hex("03 01 A3"))), OutOfBoundsException);
    EXPECT_THROW(frame.setAdditionalInfo(Buffer(Bytes(256, 0))), OutOfBoundsException);
}
