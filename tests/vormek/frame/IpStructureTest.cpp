// The KNXnet/IP structures of the display family: minimum sizes, fields, stated lengths that do not
// fit, and init.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/ip/IPStructures.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::ip;
using talvo::test::describe;
using talvo::test::fromHex;
using talvo::test::initialised;
using talvo::test::isUnreadable;
using talvo::test::valueOf;
using Bytes = std::vector<unsigned char>;

namespace {

// The bytes are taken by value, and the structure is built on that copy. describe finishes before
// the copy goes out of scope.
template <class Structure>
auto described(Bytes bytes) {
    return describe(Structure(bytes.data(), bytes.size(), true));
}

}  // namespace

// The minimums shown here are: IPHeader 6, ConnectionHeader and TunnelingCRI 4, and HPAI, CRI, CRD
// and DIB 2. Each is given one byte fewer and must throw, and HPAI with exactly 2 bytes must not.
TEST(IpStructures, RefuseFewerBytesThanTheirMinimum) {
    Bytes bytes(6, 0);
    EXPECT_THROW(IPHeader(bytes.data(), 5, true), BufferTooSmallException);
    EXPECT_THROW(ConnectionHeader(bytes.data(), 3, true), BufferTooSmallException);
    EXPECT_THROW(TunnelingCRI(bytes.data(), 3, true), BufferTooSmallException);
    EXPECT_THROW(HPAI(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_THROW(CRI(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_THROW(CRD(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_THROW(DIB(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_NO_THROW(HPAI(bytes.data(), 2, true));
}

TEST(IpStructures, DescribeTheirFields) {
    // Both 16-bit fields are big-endian: 04 20 gives service type 0x0420, and 00 15 gives total
    // length 21.
    const auto header = described<IPHeader>(fromHex("06 10 04 20 00 15"));
    EXPECT_EQ(valueOf<std::string>(header, "frame.protocol"), "ip");
    EXPECT_EQ(valueOf<std::string>(header, "frame.name"), "IPHeader");
    EXPECT_EQ(valueOf<unsigned char>(header, "header_size"), 6);
    EXPECT_EQ(valueOf<unsigned char>(header, "version"), 16);
    EXPECT_EQ(valueOf<unsigned short>(header, "service_type"), 0x0420);
    EXPECT_EQ(valueOf<unsigned short>(header, "total_length"), 21);

    const auto hpai = described<HPAI>(fromHex("08 01 C0 A8 01 0A 0E 57"));
    EXPECT_EQ(valueOf<unsigned char>(hpai, "structure_length"), 8);
    EXPECT_EQ(valueOf<unsigned char>(hpai, "host_protocol_code"), 1);
    EXPECT_EQ(valueOf<Bytes>(hpai, "data"), fromHex("C0 A8 01 0A 0E 57"));

    const auto cri = described<CRI>(fromHex("04 04 02 00"));
    EXPECT_EQ(valueOf<std::string>(cri, "frame.name"), "CRI");
    EXPECT_EQ(valueOf<unsigned char>(cri, "connection_type_code"), 4);
    EXPECT_EQ(valueOf<Bytes>(cri, "data"), fromHex("02 00"));
    // The same four bytes read as a TunnelingCRI add knx_layer from the third byte and reserved
    // from the fourth.
    const auto tunneling = described<TunnelingCRI>(fromHex("04 04 02 00"));
    EXPECT_EQ(valueOf<unsigned char>(tunneling, "knx_layer"), 2);
    EXPECT_EQ(valueOf<unsigned char>(tunneling, "reserved"), 0);

    const auto connection = described<ConnectionHeader>(fromHex("04 01 07 00"));
    EXPECT_EQ(valueOf<unsigned char>(connection, "communication_channel_id"), 1);
    EXPECT_EQ(valueOf<unsigned char>(connection, "sequence_counter"), 7);
    EXPECT_EQ(valueOf<unsigned char>(connection, "service_type_specific"), 0);
    // A connection header stating length 4 has nothing beyond its four fixed bytes, so its data is
    // empty.
    EXPECT_EQ(valueOf<Bytes>(connection, "data"), Bytes{});
}

TEST(IpStructures, StatedLengthsThatDoNotFit) {
    // The CRD states 10 bytes but holds 6. Its length and type are still described, and only its
    // data is unreadable.
    const auto crd = described<CRD>(fromHex("0A 04 00 02 03 04"));
    EXPECT_EQ(valueOf<unsigned char>(crd, "structure_length"), 10);
    EXPECT_EQ(valueOf<unsigned char>(crd, "connection_type_code"), 4);
    EXPECT_TRUE(isUnreadable(crd, "data"));

    // A DIB stating 1 byte is below its own 2-byte fixed part and is unreadable. A DIB stating 2
    // has empty data. A connection header stating 3 is below its 4 fixed bytes and is unreadable.
    EXPECT_TRUE(isUnreadable(described<DIB>(fromHex("01 02")), "data"));
    EXPECT_EQ(valueOf<Bytes>(described<DIB>(fromHex("02 02")), "data"), Bytes{});
    EXPECT_TRUE(isUnreadable(described<ConnectionHeader>(fromHex("03 01 07 00")), "data"));
}

TEST(IpStructures, InitWritesTheMinimumLengthIntoItsOwnBytes) {
    // init writes the minimum length, not the buffer size: an 8-byte HPAI gets 02. IPHeader also
    // gets version 0x10. With zeroed input, no other byte changes.
    EXPECT_EQ(initialised<HPAI>(Bytes(8, 0)), fromHex("02 00 00 00 00 00 00 00"));
    EXPECT_EQ(initialised<IPHeader>(Bytes(6, 0)), fromHex("06 10 00 00 00 00"));
    EXPECT_EQ(initialised<ConnectionHeader>(Bytes(4, 0)), fromHex("04 00 00 00"));
    EXPECT_EQ(initialised<CRI>(Bytes(2, 0)), fromHex("02 00"));
    EXPECT_EQ(initialised<CRD>(Bytes(2, 0)), fromHex("02 00"));
    EXPECT_EQ(initialised<DIB>(Bytes(2, 0)), fromHex("02 00"));
    EXPECT_EQ(initialised<TunnelingCRI>(Bytes(4, 0)), fromHex("04 00 00 00"));
}
