// The cEMI additional information and the one-octet NPDU and TPDU sub-frames.
#include "frame/FrameException.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Parses the block through an AdditionalInfo and describes it. systemBroadcast is passed through
// to the entry texts, which the radio entry below depends on.
PropertyCollection describeBlock(const Bytes& block, unsigned char systemBroadcast = NoSystemBroadcastFlag) {
    AdditionalInfo info;
    info.assign(viewOf(block));
    PropertyCollection properties;
    info.toProperties(properties, systemBroadcast);
    return properties;
}

// Shortcut for the decoded text of the first entry, whose keys carry the prefix 0_.
std::string infoText(const Bytes& block, unsigned char systemBroadcast = NoSystemBroadcastFlag) {
    return valueOf<std::string>(describeBlock(block, systemBroadcast), "0_info.info:description");
}

}  // namespace

TEST(AdditionalInfo, EmptyBlock) {
    // A default block holds no bytes but has room for 256.
    const AdditionalInfo info;
    EXPECT_EQ(info.getSize(), 0u);
    EXPECT_EQ(info.getCapacity(), 256u);
    const PropertyCollection properties = describe(info);
    // With no entries only the frame keys appear; "#_info" is absent rather than 0.
    EXPECT_EQ(keysOf(properties),
              (std::vector<std::string>{"frame.data", "frame.name", "frame.protocol", "frame.size"}));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "AdditionalInfo");
}

TEST(AdditionalInfo, BusmonitorStatusEntry) {
    // Each entry is laid out as type, length, then that many data bytes. Here that is type 3,
    // length 1 and data A3.
    const PropertyCollection properties = describeBlock(hex("03 01 A3"));
    EXPECT_EQ(valueOf<unsigned char>(properties, "0_info.type"), 3);
    EXPECT_EQ(valueOf<std::string>(properties, "0_info.type:description"), "Busmonitor Status");
    EXPECT_EQ(valueOf<unsigned char>(properties, "0_info.length"), 1);
    // The raw info property is empty; the decoded text lives in the ":description" sibling key.
    EXPECT_EQ(valueOf<std::string>(properties, "0_info.info"), "");
    EXPECT_EQ(valueOf<std::string>(properties, "0_info.info:description"), "Seq=3 F P");
    EXPECT_EQ(valueOf<std::string>(properties, "0_info.frame.name"), "GenericAdditionalInfo");
    EXPECT_EQ(valueOf<Bytes>(properties, "0_info.frame.data"), hex("03 01 A3"));
    EXPECT_EQ(properties.getAttribute("0_info.description", {}).convert<std::string>(), "1. Info");
    // "#_info" counts the entries. Keys use a zero-based index prefix, while the description
    // attribute numbers entries from 1.
    EXPECT_EQ(valueOf<unsigned int>(properties, "#_info"), 1u);
}

TEST(AdditionalInfo, EntriesFollowOneAnother) {
    // The second entry starts at byte 4, right after the first entry's two data bytes. 0x002A
    // prints as 42 padded to five digits, and 0x00010000 prints as 65536 padded to ten.
    const PropertyCollection properties = describeBlock(hex("04 02 00 2A 06 04 00 01 00 00"));
    EXPECT_EQ(valueOf<std::string>(properties, "0_info.info:description"), "Ticks=00042");
    EXPECT_EQ(valueOf<std::string>(properties, "1_info.info:description"), "Ticks=0000065536");
    EXPECT_EQ(valueOf<std::string>(properties, "1_info.type:description"), "Extended Relative Timestamp");
    EXPECT_EQ(properties.getAttribute("1_info.description", {}).convert<std::string>(), "2. Info");
    EXPECT_EQ(valueOf<unsigned int>(properties, "#_info"), 2u);
}

TEST(AdditionalInfo, TextsOfEachType) {
    // Each type here has a fixed data length. A length byte that differs gives "<invalid>": type 1
    // with 3, type 5 with 2, type 4 with 3, type 3 with 2. The four bytes 00 00 01 00 read as the
    // big-endian counter 256.
    EXPECT_EQ(infoText(hex("01 02 0F A0")), "PL DoA=0F A0");
    EXPECT_EQ(infoText(hex("01 03 0F A0 00")), "<invalid>");
    EXPECT_EQ(infoText(hex("05 04 00 00 01 00")), "Counter=256");
    EXPECT_EQ(infoText(hex("05 02 01 00")), "<invalid>");
    EXPECT_EQ(infoText(hex("04 03 00 00 01")), "<invalid>");
    EXPECT_EQ(infoText(hex("03 02 A3 00")), "<invalid>");
    // The same radio entry switches its prefix from SN to DO with the system-broadcast argument.
    // In the next case the data byte 03 yields DO/SN under the default flag.
    const Bytes radio = hex("02 08 00 05 C1 0B 77 20 3E 05");
    EXPECT_EQ(infoText(radio, 0), "SN=05 C1 0B 77 20 3E LFN=5 Bat=Weak Dir=Bi");
    EXPECT_EQ(infoText(radio, 1), "DO=05 C1 0B 77 20 3E LFN=5 Bat=Weak Dir=Bi");
    EXPECT_EQ(infoText(hex("02 08 03 05 C1 0B 77 20 3E 03")), "DO/SN=05 C1 0B 77 20 3E LFN=3 Bat=Ok Dir=Uni");
    // An unknown type with length 0 still forms an entry, and both its texts read "<unknown>".
    const PropertyCollection unknown = describeBlock(hex("07 00"));
    EXPECT_EQ(valueOf<std::string>(unknown, "0_info.type:description"), "<unknown>");
    EXPECT_EQ(valueOf<std::string>(unknown, "0_info.info:description"), "<unknown>");
    EXPECT_EQ(valueOf<unsigned char>(unknown, "0_info.length"), 0);
}

TEST(AdditionalInfo, IncompleteLastEntryIsLeftOut) {
    // The only entry claims 8 data bytes but just 2 follow, so no entry is described and no count
    // is written.
    EXPECT_FALSE(describeBlock(hex("02 08 01 02")).hasProperty("#_info"));
    // The first entry is complete. The second claims 5 bytes with only 1 present and is dropped,
    // leaving a count of 1.
    const PropertyCollection properties = describeBlock(hex("01 02 0F A0 04 05 00"));
    EXPECT_EQ(valueOf<unsigned int>(properties, "#_info"), 1u);
    EXPECT_FALSE(properties.hasProperty("1_info.type"));
}

TEST(AdditionalInfo, GenericEntryValidity) {
    GenericAdditionalInfo entry;
    // A default entry is valid. An entry whose length runs past its bytes, or that lacks a length
    // byte, is not.
    EXPECT_TRUE(entry.isValid());
    entry.assign(hex("04 02 00"));
    EXPECT_FALSE(entry.isValid());
    entry.assign(hex("04"));
    EXPECT_FALSE(entry.isValid());
    PropertyCollection properties;
    // Describing the entry without a length byte reads past its end and throws, rather than
    // marking fields unreadable.
    EXPECT_EQ(codeThrownBy([&] { entry.toProperties(properties); }), OutOfBoundsCode);
}

TEST(NpduAndTpdu, Fields) {
    const unsigned char length = 0xFF;
    // The NPDU's single octet is its length field, read unchanged.
    EXPECT_EQ(valueOf<unsigned char>(describe(NPDU(&length, 1, true)), "length"), 255);
    EXPECT_EQ(valueOf<std::string>(describe(NPDU()), "frame.name"), "NPDU");

    struct Case {
        unsigned char octet, dataControl, numbered, sequence, control;
    };
    // Traced from 0xC6 = 1100 0110: bit 7 is the data/control flag (1), bit 6 numbered (1), bits
    // 5..2 the sequence 0001, and bits 1..0 the control value 10 = 2.
    for (const Case& c : {Case{0xC6, 1, 1, 1, 2}, Case{0x00, 0, 0, 0, 0}, Case{0x02, 0, 0, 0, 2}}) {
        const PropertyCollection properties = describe(TPDU(&c.octet, 1, true));
        EXPECT_EQ(valueOf<unsigned char>(properties, "data_control_flag"), c.dataControl);
        EXPECT_EQ(valueOf<unsigned char>(properties, "numbered"), c.numbered);
        EXPECT_EQ(valueOf<unsigned char>(properties, "seq_no"), c.sequence);
        EXPECT_EQ(valueOf<unsigned char>(properties, "control_data"), c.control);
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "TPDU");
    }
}

TEST(NpduAndTpdu, LengthRules) {
    const unsigned char octet = 0;
    // Over external memory both views need at least one byte; default-constructed ones own a
    // single zero byte.
    EXPECT_EQ(codeThrownBy([&] { NPDU(&octet, 0, true); }), BufferTooSmallCode);
    EXPECT_EQ(codeThrownBy([&] { TPDU(&octet, 0, true); }), BufferTooSmallCode);
    EXPECT_EQ(NPDU().getBytes(), hex("00"));
    EXPECT_EQ(TPDU().getBytes(), hex("00"));

    // Assigning an empty buffer leaves a TPDU whose description marks its fields unreadable
    // instead of throwing.
    TPDU emptied;
    emptied.assign(Buffer());
    EXPECT_TRUE(isUnreadable(describe(emptied), "seq_no"));
}
