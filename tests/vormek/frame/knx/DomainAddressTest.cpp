// The domain-address and serial-number frames: minimum lengths, init and their descriptions.
#include "frame/FrameException.h"
#include "frame/knx/DomainAddress.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Each row holds a frame type's static layout, the minimum worked out by hand, and a callable that
// runs that type's constructor over given bytes. This lets the loop try the length check without
// naming the type.
struct LayoutCase {
    const ApduLayout& layout;
    std::size_t minimum;
    std::function<void(const Bytes&)> build;
};

template <typename Frame>
LayoutCase layoutCase(std::size_t minimum) {
    // The frame is built and discarded; only whether the constructor throws matters.
    return {Frame::layout(), minimum, [](const Bytes& bytes) { Frame frame(bytes.data(), bytes.size(), true); }};
}

}  // namespace

TEST(DomainAddress, EachMinimumIsTheEndOfTheLastField) {
    const std::vector<LayoutCase> cases{
        layoutCase<DomainAddressRead>(2),
        layoutCase<DomainAddressResponsePl>(4),
        layoutCase<DomainAddressResponseRf>(8),
        layoutCase<DomainAddressWritePl>(4),
        layoutCase<DomainAddressWriteRf>(8),
        layoutCase<DomainAddressSelectiveType0Read>(7),
        layoutCase<DomainAddressSelectiveType1Read>(16),
        layoutCase<DomainAddressSerialNumberRead>(8),
        layoutCase<DomainAddressSerialNumberResponsePl>(10),
        layoutCase<DomainAddressSerialNumberResponseRf>(14),
        layoutCase<DomainAddressSerialNumberResponseIp>(29),
        layoutCase<DomainAddressSerialNumberWritePl>(10),
        layoutCase<DomainAddressSerialNumberWriteRf>(14),
        layoutCase<DomainAddressSerialNumberWriteIp>(12),
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.layout.name);
        EXPECT_EQ(c.layout.minimum, c.minimum);
        // The end starts at 2, the two APCI bytes, so a layout without fields, such as the plain
        // read, still needs 2. Each field then moves it to its offset plus width when that lies
        // further out.
        std::size_t end = 2;
        for (const ApduField& field : c.layout.fields)
            end = std::max(end, field.offset + field.width);
        EXPECT_EQ(end, c.minimum);
        // Exactly the minimum is expected to throw nothing and one byte fewer to be refused, so
        // the minimum is a tight bound. Every minimum listed is at least 2, so subtracting one
        // does not wrap.
        EXPECT_EQ(codeThrownBy([&] { c.build(Bytes(c.minimum, 0)); }), 0);
        EXPECT_EQ(codeThrownBy([&] { c.build(Bytes(c.minimum - 1, 0)); }), BufferTooSmallCode);
    }
}

TEST(DomainAddress, ReadDescribesOnlyTheApci) {
    const Bytes bytes = hex("03 E1");
    const PropertyCollection properties = describe(DomainAddressRead(bytes.data(), bytes.size(), true));
    // The APCI takes the low two bits of byte 0 and all of byte 1: 0x03 and 0xE1 give 0x3E1.
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0x3E1);
    // The keys come back alphabetically, not in write order. Nothing follows the APCI because the
    // read has no fields.
    EXPECT_EQ(keysOf(properties),
              (std::vector<std::string>{"apci", "frame.data", "frame.name", "frame.protocol", "frame.size"}));
}

TEST(DomainAddress, PowerlineAndRadioDomainAddresses) {
    const Bytes pl = hex("03 E2 12 34");
    // On powerline the domain address is two big-endian bytes read as a number; on radio it is six
    // bytes kept as raw bytes.
    EXPECT_EQ(valueOf<unsigned short>(describe(DomainAddressResponsePl(pl.data(), pl.size(), true)), "domain_address"),
              0x1234);
    const Bytes rf = hex("03 E2 01 02 03 04 05 06");
    const PropertyCollection properties = describe(DomainAddressResponseRf(rf.data(), rf.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "DomainAddressResponseRf");
    EXPECT_EQ(valueOf<Bytes>(properties, "domain_address"), hex("01 02 03 04 05 06"));
}

TEST(DomainAddress, SelectiveReads) {
    // Type 0 layout is byte 2 type, byte 3 domain base, bytes 4-5 start address 0x1101 and byte 6
    // range. That makes seven bytes, matching its minimum.
    const Bytes type0 = hex("03 E3 00 05 11 01 0A");
    const PropertyCollection first = describe(DomainAddressSelectiveType0Read(type0.data(), type0.size(), true));
    EXPECT_EQ(valueOf<unsigned char>(first, "type"), 0);
    EXPECT_EQ(valueOf<unsigned char>(first, "domain_address_base"), 5);
    EXPECT_EQ(valueOf<unsigned short>(first, "individual_address_start"), 0x1101);
    EXPECT_EQ(valueOf<unsigned char>(first, "individual_address_range"), 10);

    // Type 1 layout is byte 2 type, two six-byte domain addresses at bytes 3-8 and 9-14, and a
    // reserved byte 15. That makes sixteen bytes in all.
    const Bytes type1 = hex("03 E3 01 A1 A2 A3 A4 A5 A6 B1 B2 B3 B4 B5 B6 7F");
    const PropertyCollection second = describe(DomainAddressSelectiveType1Read(type1.data(), type1.size(), true));
    EXPECT_EQ(valueOf<unsigned char>(second, "type"), 1);
    EXPECT_EQ(valueOf<Bytes>(second, "domain_address_start"), hex("A1 A2 A3 A4 A5 A6"));
    EXPECT_EQ(valueOf<Bytes>(second, "domain_address_end"), hex("B1 B2 B3 B4 B5 B6"));
    EXPECT_EQ(valueOf<unsigned char>(second, "reserved"), 0x7F);
}

TEST(DomainAddress, SerialNumberResponseOverIp) {
    // Over IP the serial number fills bytes 2-7, the multicast address bytes 8-11 (read big-endian
    // as 0xE000170C) and the security version byte 12. The loop fills the 16-byte backbone key
    // with 0xB0-0xBF at bytes 13-28, ending at the minimum 29.
    Bytes bytes = hex("03 ED 00 FA 12 34 56 78 E0 00 17 0C 02");
    for (unsigned char i = 0; i < 16; ++i)
        bytes.push_back(static_cast<unsigned char>(0xB0 + i));
    bytes.push_back(0xEE);  // a 30th byte is neither read nor described
    const PropertyCollection properties =
        describe(DomainAddressSerialNumberResponseIp(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<Bytes>(properties, "serial_number"), hex("00 FA 12 34 56 78"));
    EXPECT_EQ(valueOf<unsigned int>(properties, "multicast_address"), 0xE000170Cu);
    EXPECT_EQ(valueOf<unsigned char>(properties, "routing_security_version"), 2);
    EXPECT_EQ(valueOf<Bytes>(properties, "backbone_key"), Bytes(bytes.begin() + 13, bytes.begin() + 29));
    // Nine keys: four frame keys, the APCI and the four fields; the extra 30th byte adds none.
    EXPECT_EQ(keysOf(properties).size(), 9u);
}

TEST(DomainAddress, SerialNumberWrites) {
    // The IP write is the response without version and key, so it ends after byte 11. The
    // powerline write puts its two-byte domain address after the serial number, at bytes 8-9.
    const Bytes ip = hex("03 EE 00 FA 12 34 56 78 E0 00 17 0C");
    const PropertyCollection write = describe(DomainAddressSerialNumberWriteIp(ip.data(), ip.size(), true));
    EXPECT_EQ(valueOf<Bytes>(write, "serial_number"), hex("00 FA 12 34 56 78"));
    EXPECT_EQ(valueOf<unsigned int>(write, "multicast_address"), 0xE000170Cu);

    const Bytes pl = hex("03 EE 00 FA 12 34 56 78 00 05");
    EXPECT_EQ(
        valueOf<unsigned short>(describe(DomainAddressSerialNumberWritePl(pl.data(), pl.size(), true)), "domain_address"),
        5);
}

TEST(DomainAddress, InitWritesApciAndTheSelectiveType) {
    // Bytes 3-14 are 0x55 and the reserved byte 15 is 0x99. Init writes the APCI 0x3E3 and type 1,
    // clears byte 15 and keeps both domain addresses.
    Bytes bytes(16, 0x00);
    for (std::size_t i = 3; i < 15; ++i)
        bytes[i] = 0x55;
    bytes[15] = 0x99;
    EXPECT_EQ(initialised<DomainAddressSelectiveType1Read>(bytes),
              hex("03 E3 01 55 55 55 55 55 55 55 55 55 55 55 55 00"));
    // Init keeps the upper six bits of byte 0, so 0xFC becomes 0xFF. It writes type 0 over 0x07
    // but keeps every byte after the type, including domain base 0x01.
    EXPECT_EQ(initialised<DomainAddressSelectiveType0Read>(hex("FC 00 07 01 02 03 04")), hex("FF E3 00 01 02 03 04"));
    // For the radio serial number write, init only writes the APCI, leaving the serial number and
    // domain address as given.
    EXPECT_EQ(initialised<DomainAddressSerialNumberWriteRf>(hex("00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C")),
              hex("03 EE 01 02 03 04 05 06 07 08 09 0A 0B 0C"));
}

TEST(DomainAddress, InitOnTooShortAFrameThrows) {
    DomainAddressSelectiveType1Read frame(Bytes(16, 0).data(), 16, false);
    // The constructor saw sixteen bytes, but assign swaps in fifteen. Init then writes the
    // reserved byte 15, which is past the end, so it throws out of bounds.
    frame.assign(Bytes(15, 0));
    EXPECT_EQ(codeThrownBy([&] { frame.init(); }), OutOfBoundsCode);
}
