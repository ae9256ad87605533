// KNX radio frames inside bus-monitor messages: validity, the re-packed bus-monitor form and its
// description, and frames too short to re-pack.
#include "frame/FrameException.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/Rf.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Two blocks: the radio header and A_GroupValue_Write 1 from 1.1.1 to 1/2/2 (LFN 2); CRCs 5A 5B, 5C 5D.
const char* const Radio = "11 44 FF 02 05 C1 0B 77 20 3E 5A 5B 00 11 01 0A 02 E5 00 81 5C 5D";

// Wraps the bytes in an Rf with the third constructor argument set to true; every test here builds
// its frames this way.
Rf over(const Bytes& bytes) {
    return Rf(bytes.data(), bytes.size(), true);
}

}  // namespace

// The length byte counts every byte after itself except the two-byte block CRCs. Radio has 22
// bytes; minus 4 CRC bytes and the length byte itself, that gives 17 = 0x11. Changing byte 1 away
// from 0x44, or raising the length to 0x12, makes the frame invalid.
TEST(Rf, Validity) {
    Bytes bytes = hex(Radio);
    EXPECT_TRUE(over(bytes).isValid());
    bytes[1] = 0x45;
    EXPECT_FALSE(over(bytes).isValid());
    bytes[1] = 0x44;
    bytes[0] = 0x12;
    EXPECT_FALSE(over(bytes).isValid());
    // Twelve bytes with length 9 are exactly a first block with its CRC and count as valid. Length
    // 8 with eleven bytes cuts that block short and does not.
    EXPECT_TRUE(over(hex("09 44 FF 00 00 00 00 00 00 00 00 00")).isValid());
    EXPECT_FALSE(over(hex("08 44 FF 00 00 00 00 00 00 00 00")).isValid());
}

// Re-packing drops every CRC and carries the radio data as additional information. After the
// destination it writes the count of APDU bytes that follow the TPCI, which is 1 for "00 81", and
// the message ends with FF.
TEST(Rf, RepacksIntoABusmonitorMessage) {
    const Bytes bytes = hex(Radio);
    EXPECT_EQ(over(bytes).toBusmonitor().getBytes(),
              hex("10 0A 02 08 02 05 C1 0B 77 20 3E 02 3C E0 11 01 0A 02 01 00 81 FF"));

    // Second block full, third block with 3 data bytes: both CRCs go.
    Bytes three = hex("1C 44 FF 02 05 C1 0B 77 20 3E 5A 5B");
    const Bytes block2 = hex("00 11 01 0A 02 E1 00 80 01 02 03 04 05 06 07 08");
    three.insert(three.end(), block2.begin(), block2.end());
    three.insert(three.end(), {0xC1, 0xC2, 0x09, 0x0A, 0x0B, 0xC3, 0xC4});
    // The 35 bytes are 12 in the first block, 16 plus a CRC in the second and 3 plus a CRC in the
    // third. The length 0x1C = 28 follows the same rule: 35 minus 6 CRC bytes minus the length
    // byte.
    ASSERT_EQ(three.size(), 35u);
    EXPECT_TRUE(over(three).isValid());
    const Bytes repacked = over(three).toBusmonitor().getBytes();
    // Index 14 is where the source address starts. Data from both blocks is joined without C1 C2
    // and C3 C4, and 0x0C counts the 12 bytes after the TPCI.
    EXPECT_EQ(Bytes(repacked.begin() + 14, repacked.end()),
              hex("11 01 0A 02 0C 00 80 01 02 03 04 05 06 07 08 09 0A 0B FF"));
}

// Each case passes isValid by the length rule, yet both re-packing and describing throw
// OutOfBoundsCode.
TEST(Rf, TooShortToRepack) {
    // Valid by their length field, but without the header of the second block or its TPCI.
    const std::vector<const char*> cases{
        "09 44 FF 00 00 00 00 00 00 00 00 00",
        "0D 44 FF 02 05 C1 0B 77 20 3E 5A 5B 00 11 01 0A 02 E5",
        "0E 44 FF 02 05 C1 0B 77 20 3E 5A 5B 00 11 01 0A 02 E5 5C",
        "0F 44 FF 02 05 C1 0B 77 20 3E 5A 5B 00 11 01 0A 02 E5 5C 5D",
    };
    for (const char* text : cases) {
        const Bytes bytes = hex(text);
        EXPECT_TRUE(over(bytes).isValid()) << text;
        EXPECT_EQ(codeThrownBy([&] { over(bytes).toBusmonitor(); }), OutOfBoundsCode) << text;
        // A fresh collection each round, so the "npdu.length" check sees only this frame's partial
        // writes.
        PropertyCollection properties;
        EXPECT_EQ(codeThrownBy([&] { over(bytes).toProperties(properties); }), OutOfBoundsCode) << text;
        EXPECT_FALSE(properties.hasProperty("npdu.length")) << text;
    }
    // The shortest frame that re-packs: a TPCI and no further APDU byte.
    const Bytes shortest = hex("10 44 FF 02 05 C1 0B 77 20 3E 5A 5B 00 11 01 0A 02 E5 00 5C 5D");
    // Compared from index 14 as above; with only a TPCI the count byte is 0.
    EXPECT_EQ(over(shortest).toBusmonitor().getBytes(14), hex("11 01 0A 02 00 00 FF"));
}

// The bus-monitor description takes its additional information from the re-packed radio frame. The
// input declares length 00, yet "additional_info_length" is 10. "frame.size" is 24, the input's 2
// + 22 bytes, and no "checksum" key is written.
TEST(Rf, DescribedInsideABusmonitorMessage) {
    const Bytes bytes = hex(std::string("2B 00 ") + Radio);
    const auto properties = describe(Busmonitor(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "Busmonitor");
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x2B);
    EXPECT_EQ(valueOf<unsigned int>(properties, "additional_info_length"), 10u);
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info.0_info.type"), 2);
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.0_info.info:description"),
              "DO/SN=05 C1 0B 77 20 3E LFN=2 Bat=Ok Dir=Bi");
    EXPECT_EQ(valueOf<std::string>(properties, "frame_format"), "l_data");
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_EQ(valueOf<unsigned short>(properties, "destination"), 0x0A02);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.system_broadcast_flag"), 1);
    EXPECT_EQ(valueOf<std::string>(properties, "control_field_1.frame.name"), "ControlField1");
    EXPECT_FALSE(properties.hasProperty("checksum"));
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 24u);
    EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex("00 81"));

    // This message's own entries come first.
    const Bytes withStatus = hex(std::string("2B 03 03 01 A3 ") + Radio);
    const auto both = describe(Busmonitor(withStatus.data(), withStatus.size(), true));
    EXPECT_EQ(valueOf<unsigned int>(both, "additional_info_length"), 13u);
    EXPECT_EQ(valueOf<unsigned char>(both, "additional_info.0_info.type"), 3);
    EXPECT_EQ(valueOf<unsigned char>(both, "additional_info.1_info.type"), 2);
    EXPECT_EQ(valueOf<unsigned int>(both, "additional_info.#_info"), 2u);
}

// setData keeps byte 0, writes the data size into byte 1 and places the data after it, so eight
// bytes give "02 08 ...". With 300 bytes the length byte keeps only 300 & 0xFF = 44, while the
// size becomes 2 + 300 = 302.
TEST(GenericAdditionalInfo, SetData) {
    GenericAdditionalInfo entry;
    entry.setByte(0, 2);
    entry.setData(Buffer(hex("02 05 C1 0B 77 20 3E 05")));
    EXPECT_EQ(entry.getBytes(), hex("02 08 02 05 C1 0B 77 20 3E 05"));
    entry.setData(Buffer(Bytes(300, 1)));
    EXPECT_EQ(entry.getByte(1), 300 & 0xFF);
    EXPECT_EQ(entry.getSize(), 302u);
}
