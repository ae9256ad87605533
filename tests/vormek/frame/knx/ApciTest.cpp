// The APCI views, the APCI lookup that picks the code naming a service, and the secure APDU.
#include "frame/FrameException.h"
#include "frame/knx/ApciLookup.h"
#include "frame/knx/ApciViews.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/SecureApdu.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

// Both views read the same first two bytes as a 16-bit word. Short APCI is bits 9..6 and
// data_short the low 6 bits; long APCI is the low 10 bits. For "FF F1": 0xFFF1 >> 6 & 0xF = 15,
// 0xF1 & 0x3F = 0x31, and 0xFFF1 & 0x3FF = 0x3F1.
TEST(ApciViews, ShortAndLongReadings) {
    struct Case {
        const char* bytes;
        unsigned short shortApci;
        unsigned char shortData;
        unsigned short longApci;
    };
    for (const Case& c : {Case{"00 80", 2, 0, 0x080}, Case{"00 41", 1, 1, 0x041}, Case{"FF F1", 15, 0x31, 0x3F1},
                          Case{"03 D5 00", 15, 0x15, 0x3D5}}) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = hex(c.bytes);
        const APCIShort shortView(bytes.data(), bytes.size(), true);
        const APCILong longView(bytes.data(), bytes.size(), true);
        EXPECT_EQ(shortView.getApci(), c.shortApci);
        EXPECT_EQ(longView.getApci(), c.longApci);
        const PropertyCollection shortProperties = describe(shortView);
        EXPECT_EQ(valueOf<unsigned short>(shortProperties, "apci"), c.shortApci);
        EXPECT_EQ(valueOf<unsigned char>(shortProperties, "data_short"), c.shortData);
        // Bytes after the first two form "data", which is empty for two-byte inputs.
        EXPECT_EQ(valueOf<Bytes>(shortProperties, "data"), Bytes(bytes.begin() + 2, bytes.end()));
        EXPECT_EQ(valueOf<unsigned short>(describe(longView), "apci"), c.longApci);
    }
}

TEST(ApciViews, NeedTwoBytes) {
    const Bytes bytes = hex("00 80");
    // Both views need two bytes at construction.
    EXPECT_EQ(codeThrownBy([&] { APCILong(bytes.data(), 1, true); }), BufferTooSmallCode);
    EXPECT_EQ(codeThrownBy([&] { APCIShort(bytes.data(), 1, true); }), BufferTooSmallCode);
    EXPECT_EQ(valueOf<Bytes>(describe(APCILong(bytes.data(), 2, true)), "data"), Bytes());

    APCILong reassigned(bytes.data(), 2, true);
    // Reassigning a single byte gets past the construction check. getApci then throws
    // out-of-bounds, while the description marks apci unreadable instead.
    reassigned.assign(hex("00"));
    EXPECT_EQ(codeThrownBy([&] { reassigned.getApci(); }), OutOfBoundsCode);
    EXPECT_TRUE(isUnreadable(describe(reassigned), "apci"));
}

TEST(ApciViews, InitClearsOnlyTheApciBits) {
    // Init clears only the APCI bits. For the short view that is byte 0's low two bits and byte
    // 1's top two, keeping the six data bits (3F FF becomes 3C 3F). For the long view it is byte
    // 0's low two bits and all of byte 1 (3C 00).
    EXPECT_EQ(initialised<APCIShort>(hex("3F FF")), hex("3C 3F"));
    EXPECT_EQ(initialised<APCILong>(hex("3F FF")), hex("3C 00"));
}

TEST(ApciLookup, ShortServicesKeepTheirFourBitCode) {
    struct Case {
        const char* bytes;
        unsigned short apci;
    };
    // getApci returns the four-bit code, bits 9..6, when the pair names a short service, and the
    // full ten-bit value otherwise. For "01 83", 0x0183 >> 6 = 6. "01 88" and "01 C8" shift to 6
    // and 7 as well but stay ten-bit.
    for (const Case& c : {
             Case{"00 00", 0x0},       // group value read
             Case{"00 41", 0x1},       // group value response, short
             Case{"FC 80", 0x2},       // TPCI bits do not count
             Case{"02 3F", 0x8},       // memory read of 63 bytes
             Case{"03 00", 0xC},       // device descriptor read
             Case{"03 81", 0xE},       // restart
             Case{"01 83", 0x6},       // ADC read, channel 3
             Case{"01 C7", 0x7},       // ADC response, channel 7
             Case{"01 88", 0x188},     // ADC read, channel 8: no service of its own
             Case{"01 C8", 0x1C8},     // system network parameter read, not an ADC response
             Case{"00 C0", 0x0C0},     // individual address write
             Case{"00 C1", 0x0C1},     // with a low bit set: unsupported
             Case{"01 D6", 0x1D6},     // extended function property state response
             Case{"03 F1", 0x3F1},     // secure service
         }) {
        const Bytes bytes = hex(c.bytes);
        EXPECT_EQ(getApci(Buffer(bytes)), c.apci) << c.bytes;
    }
    // One byte is too short to hold an APCI.
    EXPECT_EQ(codeThrownBy([] { getApci(Buffer(hex("01"))); }), BufferTooSmallCode);
}

TEST(ApciLookup, OfAnLpduReadsItsApdu) {
    // The LPDU overload locates the APDU before reading. It skips message code 29 and the two info
    // bytes AA BB, then the control fields, addresses and length 09. The APDU starts with 01 CC,
    // and 0x01CC & 0x3FF gives 0x1CC.
    const Bytes telegram = hex("29 02 AA BB BC E0 11 01 00 05 09 01 CC 00 0B 00 14 19 01 00 01");
    EXPECT_EQ(getApci(LPDU(telegram.data(), telegram.size(), true)), 0x1CC);
    // The length byte is the last byte, so no APDU bytes exist and the lookup throws out-of-bounds
    // rather than too-small.
    const Bytes noApdu = hex("29 00 BC E0 11 01 0A 01 01");
    EXPECT_EQ(codeThrownBy([&] { getApci(LPDU(noApdu.data(), noApdu.size(), true)); }), OutOfBoundsCode);
}

TEST(SecureApdu, FieldsAreFoundFromBothEnds) {
    // Thirteen bytes is the minimum: 2 APCI, 1 SCF, a 6-byte sequence number and a 4-byte MAC.
    // Twelve bytes throw.
    const Bytes thirteen = hex("03 F1 98 01 02 03 04 05 06 A1 A2 A3 A4");
    EXPECT_EQ(codeThrownBy([&] { SecureApdu(thirteen.data(), 12, true); }), BufferTooSmallCode);
    const SecureApdu shortest(thirteen.data(), thirteen.size(), true);
    PropertyCollection properties = describe(shortest);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0x3F1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "scf"), 0);  // 0x98: only the three low bits
    EXPECT_EQ(shortest.getByte(2), 0x98);
    // The sequence number is the six bytes after the SCF, counted from the front.
    EXPECT_EQ(valueOf<Bytes>(properties, "seq_nr"), hex("01 02 03 04 05 06"));
    // Data is whatever lies between the sequence number and the MAC, so it is empty at the minimum
    // length.
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), Bytes());
    EXPECT_EQ(valueOf<Bytes>(properties, "message_authentication_code"), hex("A1 A2 A3 A4"));

    // Twenty bytes leave 20 − 13 = 7 data bytes, and the MAC is taken from the final four.
    const Bytes twenty = hex("03 F1 05 01 02 03 04 05 06 D1 D2 D3 D4 D5 D6 D7 A1 A2 A3 A4");
    properties = describe(SecureApdu(twenty.data(), twenty.size(), true));
    EXPECT_EQ(valueOf<unsigned char>(properties, "scf"), 5);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), hex("D1 D2 D3 D4 D5 D6 D7"));
    EXPECT_EQ(valueOf<Bytes>(properties, "message_authentication_code"), hex("A1 A2 A3 A4"));
}

TEST(SecureApdu, ShortenedFrameDescribesUnreadableFields) {
    const Bytes thirteen(13, 0);
    SecureApdu frame(thirteen.data(), thirteen.size(), true);
    // After reassigning 12 bytes the data span would be negative and is marked unreadable. The MAC
    // is still read from the end and so takes in the last sequence byte 06.
    frame.assign(hex("03 F1 07 01 02 03 04 05 06 A1 A2 A3"));
    const PropertyCollection properties = describe(frame);
    EXPECT_EQ(valueOf<unsigned char>(properties, "scf"), 7);
    EXPECT_TRUE(isUnreadable(properties, "data"));
    EXPECT_EQ(valueOf<Bytes>(properties, "message_authentication_code"), hex("06 A1 A2 A3"));

    // Three bytes hold no four-byte tail, so the MAC becomes unreadable as well.
    frame.assign(hex("03 F1 07"));
    EXPECT_TRUE(isUnreadable(describe(frame), "message_authentication_code"));
}

TEST(SecureApdu, InitWritesItsApci) {
    // Init must write the secure APCI 03 F1 into the first two bytes.
    const Bytes bytes = initialised<SecureApdu>(Bytes(13, 0));
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[1], 0xF1);
}
