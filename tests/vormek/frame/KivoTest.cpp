// Object-server frames: the frame and its TCP form, the items of the data area and the
// well-formedness rules by which the telegram description recognises them.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/kivo/KivoItems.h"
#include "frame/kivo/KivoService.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::kivo;
using talvo::test::describe;
using talvo::test::fromHex;
using talvo::test::initialised;
using talvo::test::valueOf;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// The Buffer points into the caller's vector, which is passed by reference. The vector must stay
// alive while the view is used.
Buffer viewOf(Bytes& bytes) {
    return Buffer(bytes.data(), bytes.size(), true);
}

// The by-value copy lives until describeItems returns, which yields one property collection per
// item walked.
std::vector<PropertyCollection> itemsOf(Bytes bytes) {
    return describeItems(KivoService(bytes.data(), bytes.size(), true));
}

}  // namespace

TEST(KivoService, DescribesTheHeaderAndEveryDataByte) {
    // The header is 6 bytes: main service, sub service, start item (2 bytes big-endian) and number
    // of items (2 bytes). Five bytes throw. With exactly six, data is empty.
    Bytes five = fromHex("F0 01 00 01 00");
    EXPECT_THROW(KivoService(five.data(), five.size(), true), BufferTooSmallException);

    Bytes bytes = fromHex("F0 01 00 01 00 0A");
    const auto plain = describe(KivoService(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(plain, "frame.protocol"), "kivo");
    EXPECT_EQ(valueOf<std::string>(plain, "frame.name"), "KivoService");
    EXPECT_EQ(valueOf<unsigned char>(plain, "main_service"), 240);
    EXPECT_EQ(valueOf<unsigned char>(plain, "sub_service"), 1);
    EXPECT_EQ(valueOf<unsigned short>(plain, "start_item"), 1);
    EXPECT_EQ(valueOf<unsigned short>(plain, "number_of_items"), 10);
    EXPECT_EQ(valueOf<Bytes>(plain, "data"), Bytes{});

    Bytes longer = fromHex("F0 85 00 05 00 01 00 05 10 01 2A 99 98");
    // data is every byte after the six-byte header, whatever number_of_items says; here that is
    // the seven bytes from offset 6.
    EXPECT_EQ(valueOf<Bytes>(describe(KivoService(longer.data(), longer.size(), true)), "data"),
              fromHex("00 05 10 01 2A 99 98"));
}

TEST(KivoService, InitWritesTheMainService) {
    // init leaves F0 as main service, clears the sub service from 85 to 00, and keeps the item
    // fields as they were.
    EXPECT_EQ(initialised<KivoService>(fromHex("F0 85 00 05 00 02")), fromHex("F0 00 00 05 00 02"));
}

TEST(KivoServiceTcp, DescribesTheHeaderAndInits) {
    Bytes nine(9, 0);
    // Nine bytes are refused, so the TCP form needs at least 10: a 6-byte header plus a 4-byte
    // structure.
    EXPECT_THROW(KivoServiceTCP(nine.data(), nine.size(), true), BufferTooSmallException);

    Bytes bytes = fromHex("06 20 F0 80 00 10 04 01 02 03 F0 01 00 01 00 00 77");
    // The frame states size 0x10 = 16 while the buffer holds 17 bytes. Describing does not compare
    // the two. The three reserved bytes 01 02 03 read as 0x010203 = 66051, and the data is
    // everything from offset 10.
    const auto properties = describe(KivoServiceTCP(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "KivoServiceTCP");
    EXPECT_EQ(valueOf<unsigned char>(properties, "header_size"), 6);
    EXPECT_EQ(valueOf<unsigned char>(properties, "version"), 0x20);
    EXPECT_EQ(valueOf<unsigned short>(properties, "service_type"), 0xF080);
    EXPECT_EQ(valueOf<unsigned short>(properties, "frame_size"), 16);
    EXPECT_EQ(valueOf<unsigned char>(properties, "structure_length"), 4);
    EXPECT_EQ(valueOf<unsigned int>(properties, "reserved"), 66051u);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), fromHex("F0 01 00 01 00 00 77"));

    // init writes header size 6, version 0x20, service type F080, frame size 0 and structure
    // length 4, and leaves the rest at zero.
    EXPECT_EQ(initialised<KivoServiceTCP>(Bytes(12, 0)), fromHex("06 20 F0 80 00 00 04 00 00 00 00 00"));
}

TEST(KivoService, WellFormedFrames) {
    // isWellFormed requires main service F0, a known sub service and that sub service's length
    // rule. Sub 01 must be exactly 6 bytes, while 0C accepts trailing bytes. Five bytes fail
    // before any of these rules apply.
    const std::vector<std::pair<const char*, bool>> cases{
        {"F0 01 00 01 00 00", true},
        {"F0 01 00 01 00 00 00", false},  // fixed 6 bytes
        {"F0 0C 00 01 00 00", true},
        {"F0 0C 00 01 00 00 01 02 03", true},
        {"F0 05 00 01 00 00 00", true},
        {"F0 0A 00 01 00 00 00 00 00 00 00 00 00 00", true},
        {"F0 0D 00 01 00 00 00 00 00 00 00", false},  // 11 of 12 bytes
        {"F0 C2 00 01 00 01 00 01 00", true},
        {"F0 0E 00 01 00 00", false},  // unknown sub service
        {"F1 01 00 01 00 00", false},
        {"F0 01 00 01 00", false},
    };
    for (const auto& [hex, wellFormed] : cases) {
        Bytes bytes = fromHex(hex);
        EXPECT_EQ(isWellFormed(viewOf(bytes)), wellFormed) << hex;
    }
    // A sub service that has no name yields the fallback text rather than an empty string or an
    // exception.
    EXPECT_EQ(getSubServiceName(0x85), "GetDatapointValue.res");
    EXPECT_EQ(getSubServiceName(0xC2), "ServerItem.ind");
    EXPECT_EQ(getSubServiceName(0x0E), "Unknown Kivo Service");
}

TEST(KivoServiceTcp, WellFormedFrames) {
    // isWellFormedTcp needs version 0x20, service type F080, a frame size equal to the bytes
    // present (0x11 = 17 against 16 fails), and a well-formed embedded frame. The structure-length
    // and reserved bytes are not checked, as the 09 09 09 09 case passes.
    const std::vector<std::pair<const char*, bool>> cases{
        {"06 20 F0 80 00 10 04 00 00 00 F0 01 00 01 00 00", true},
        // The frame size says 16 while 20 bytes follow: the embedded GetServerItem.req is 10 bytes.
        {"06 20 F0 80 00 10 04 00 00 00 F0 01 00 01 00 00 00 00 00 00", false},
        {"06 20 F0 80 00 11 04 00 00 00 F0 01 00 01 00 00", false},
        {"06 10 F0 80 00 10 04 00 00 00 F0 01 00 01 00 00", false},
        {"06 20 F0 81 00 10 04 00 00 00 F0 01 00 01 00 00", false},
        {"06 20 F0 80 00 10 09 09 09 09 F0 01 00 01 00 00", true},
    };
    for (const auto& [hex, wellFormed] : cases) {
        Bytes bytes = fromHex(hex);
        EXPECT_EQ(isWellFormedTcp(viewOf(bytes)), wellFormed) << hex;
    }
}

TEST(KivoItems, DescribeTheirFields) {
    // The layout is a 2-byte id 7, value type 8, config flags 0x51 and dpt 1.
    Bytes description = fromHex("00 07 08 51 01");
    const auto dpd = describe(DatapointDescriptionItem(description.data(), description.size(), true));
    EXPECT_EQ(valueOf<std::string>(dpd, "frame.name"), "DatapointDescriptionItem");
    EXPECT_EQ(valueOf<unsigned short>(dpd, "id"), 7);
    EXPECT_EQ(valueOf<unsigned char>(dpd, "value_type"), 8);
    EXPECT_EQ(valueOf<unsigned char>(dpd, "config_flags"), 0x51);
    EXPECT_EQ(valueOf<unsigned char>(dpd, "dpt"), 1);

    Bytes text = fromHex("00 02 41 42");
    // A 2-byte length is followed by that many text bytes.
    const auto string = describe(DescriptionStringItem(text.data(), text.size(), true));
    EXPECT_EQ(valueOf<unsigned short>(string, "string_length"), 2);
    EXPECT_EQ(valueOf<Bytes>(string, "description"), fromHex("41 42"));

    Bytes server = fromHex("00 0C 01 5A");
    // This item holds id 12, a one-byte data_length and then that many data bytes.
    const auto item = describe(ServerItem(server.data(), server.size(), true));
    EXPECT_EQ(valueOf<unsigned short>(item, "id"), 12);
    EXPECT_EQ(valueOf<unsigned char>(item, "data_length"), 1);
    EXPECT_EQ(valueOf<Bytes>(item, "data"), fromHex("5A"));

    Bytes command = fromHex("00 03 03 01 01");
    // This is id 3 and command 3; the value is taken from the fifth byte.
    const auto set = describe(SetDatapointValueItem(command.data(), command.size(), true));
    EXPECT_EQ(valueOf<unsigned char>(set, "command"), 3);
    EXPECT_EQ(valueOf<Bytes>(set, "value"), fromHex("01"));

    // A value item announcing 2 bytes but holding none: an empty value, and no room for its length.
    Bytes empty = fromHex("00 05 10 02");
    // The fixed four bytes give id 5 and an announced length of 2. getItemLength reports 4 + 2 =
    // 6, while the value read is empty. Growing to those 6 bytes goes past the 4-byte buffer and
    // throws.
    DatapointValueItem value(empty.data(), empty.size(), true);
    EXPECT_EQ(valueOf<Bytes>(describe(value), "value"), Bytes{});
    EXPECT_EQ(value.getItemLength(), 6u);
    EXPECT_THROW(value.setSize(6), OutOfBoundsException);

    // The minimums are description 5, value 4, string 2, server 3 and set 4. Each is given one
    // byte fewer.
    Bytes bytes(5, 0);
    EXPECT_THROW(DatapointDescriptionItem(bytes.data(), 4, true), BufferTooSmallException);
    EXPECT_THROW(DatapointValueItem(bytes.data(), 3, true), BufferTooSmallException);
    EXPECT_THROW(DescriptionStringItem(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_THROW(ServerItem(bytes.data(), 2, true), BufferTooSmallException);
    EXPECT_THROW(SetDatapointValueItem(bytes.data(), 3, true), BufferTooSmallException);
}

TEST(KivoItems, WalksTheDataAreaEntryByEntry) {
    // GetDatapointValue.res with two values of 1 and 2 bytes.
    const auto values = itemsOf(fromHex("F0 85 00 05 00 02 00 05 10 01 2A 00 06 18 02 01 02"));
    // The first value item takes 4 + 1 = 5 bytes, so the second starts five bytes into the data
    // area. The walk stops after the header's count of 2 items.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(valueOf<std::string>(values[0], "frame.name"), "DatapointValueItem");
    EXPECT_EQ(valueOf<unsigned short>(values[0], "id"), 5);
    EXPECT_EQ(valueOf<Bytes>(values[0], "value"), fromHex("2A"));
    EXPECT_EQ(valueOf<unsigned int>(values[0], "frame.size"), 5u);
    EXPECT_EQ(valueOf<unsigned short>(values[1], "id"), 6);
    EXPECT_EQ(valueOf<Bytes>(values[1], "value"), fromHex("01 02"));

    const auto strings = itemsOf(fromHex("F0 84 00 05 00 02 00 01 41 00 00"));
    ASSERT_EQ(strings.size(), 2u);
    // The second string states length 0 ("00 00") and is described with an empty text.
    EXPECT_EQ(valueOf<Bytes>(strings[1], "description"), Bytes{});

    const auto descriptions = itemsOf(fromHex("F0 83 00 01 00 01 00 01 07 00 01"));
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(valueOf<unsigned char>(descriptions[0], "value_type"), 7);

    const auto servers = itemsOf(fromHex("F0 C2 00 01 00 01 00 0C 01 5A"));
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(valueOf<Bytes>(servers[0], "data"), fromHex("5A"));
    EXPECT_EQ(itemsOf(fromHex("F0 06 00 01 00 01 00 03 01 01 01")).size(), 1u);

    // For these sub services the data bytes are not walked as items, so no collection is produced
    // even though bytes follow the header.
    EXPECT_TRUE(itemsOf(fromHex("F0 81 00 01 00 00 02")).empty()) << "error code, no items";
    EXPECT_TRUE(itemsOf(fromHex("F0 87 00 01 00 02 11 22")).empty()) << "parameter bytes";
    // The header announces 2 items but the data ends after the first, so reading the next item's
    // fixed part is too small.
    EXPECT_THROW(itemsOf(fromHex("F0 85 00 05 00 02 00 05 10 01 2A")), BufferTooSmallException);
    // The single item announces 3 value bytes but only 1 follows, which is out of bounds.
    EXPECT_THROW(itemsOf(fromHex("F0 85 00 05 00 01 00 05 10 03 2A")), OutOfBoundsException);
}
