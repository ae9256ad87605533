// cEMI transport-layer messages: validity, the flags taken from the message code, and the parts
// that a short or inconsistent message leaves out.
#include "frame/FrameException.h"
#include "frame/knx/Transport.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Builds a Transport over the given bytes with the third constructor argument true.
Transport over(const Bytes& bytes) {
    return Transport(bytes.data(), bytes.size(), true);
}

// rfind with position 0 can only match at the start, so this reports whether any key begins with
// prefix.
bool hasKeyWithPrefix(const PropertyCollection& properties, const std::string& prefix) {
    for (const auto& key : keysOf(properties))
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}  // namespace

// Ten bytes with code 0x41 form a valid message, yet it holds no APDU and its description writes
// no "apdu." key. Code 0x29 is rejected at the same length, and an empty buffer answers hasApdu
// without throwing.
TEST(Transport, ValidityAndApdu) {
    const Bytes nine = hex("41 00 00 00 00 00 00 00 01");
    EXPECT_FALSE(over(nine).isValid());
    const Bytes ten = hex("41 00 00 00 00 00 00 00 01 00");
    EXPECT_TRUE(over(ten).isValid());
    EXPECT_FALSE(over(ten).hasApdu());
    EXPECT_FALSE(hasKeyWithPrefix(describe(over(ten)), "apdu."));
    const Bytes other = hex("29 00 00 00 00 00 00 00 01 00");
    EXPECT_FALSE(over(other).isValid());
    EXPECT_FALSE(over(Bytes{}).hasApdu());
}

// Only the message code changes between rounds, and the TPCI byte stays C6. "tpdu.numbered" is 1
// for 0x41 and 0x89 and 0 for 0x4A and 0x94, and no round writes "tpdu.seq_no".
TEST(Transport, FlagsFollowTheMessageCode) {
    const std::vector<std::pair<unsigned char, int>> cases{{0x41, 1}, {0x89, 1}, {0x4A, 0}, {0x94, 0}};
    for (const auto& [code, numbered] : cases) {
        // Byte 8 holds the NPDU length 1, and the APDU described as "C6 80" starts at byte 9.
        Bytes bytes = hex("00 00 00 00 00 00 00 00 01 C6 80");
        bytes[0] = code;
        const auto properties = describe(over(bytes));
        EXPECT_EQ(valueOf<int>(properties, "tpdu.numbered"), numbered) << int(code);
        EXPECT_EQ(valueOf<int>(properties, "tpdu.data_control_flag"), 0) << int(code);
        EXPECT_FALSE(properties.hasProperty("tpdu.seq_no"));
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "Transport");
        EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), code);
        EXPECT_EQ(valueOf<unsigned char>(properties, "npdu.length"), 1);
        EXPECT_EQ(valueOf<std::string>(properties, "npdu.frame.name"), "NPDU");
        EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex("C6 80"));
        EXPECT_EQ(valueOf<Bytes>(properties, "frame.data"), bytes);
    }
}

// One collection is reused across both calls. The empty buffer throws before writing anything. The
// one-byte message throws after "message_code" is stored, and that value remains.
TEST(Transport, ShortAndInconsistentMessages) {
    PropertyCollection properties;
    EXPECT_EQ(codeThrownBy([&] { over(Bytes{}).toProperties(properties); }), OutOfBoundsCode);
    EXPECT_TRUE(properties.isEmpty());
    const Bytes one = hex("41");
    EXPECT_EQ(codeThrownBy([&] { over(one).toProperties(properties); }), OutOfBoundsCode);
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x41);

    // The additional information runs past the end, and so does the NPDU octet.
    const Bytes past = hex("41 20 00 00");
    // The declared additional-info length is 0x20 = 32, beyond the four bytes. The description
    // does not throw, skips those keys and still reports "frame.size" 4.
    const auto partial = describe(over(past));
    EXPECT_FALSE(hasKeyWithPrefix(partial, "additional_info."));
    EXPECT_FALSE(hasKeyWithPrefix(partial, "npdu."));
    EXPECT_EQ(valueOf<unsigned int>(partial, "frame.size"), 4u);
}

// toProperties merges into the collection: "apdu.x" stays, and "message_code" is replaced by its
// unsigned char value. Attributes set earlier are dropped and replaced by the info entry's
// "0_info.description". The 3-byte entry shifts the rest, so the NPDU length sits at byte 11.
TEST(Transport, MergesWithoutOverwritingAndTakesTheInfoAttributes) {
    const Bytes bytes = hex("94 03 03 01 A3 00 00 00 00 00 00 01 00 80");
    PropertyCollection properties;
    properties.setProperty("apdu.x", std::string("kept"));
    properties.setProperty("message_code", std::string("replaced"));
    properties.setAttribute("earlier.description", std::string("gone"));
    over(bytes).toProperties(properties);
    EXPECT_EQ(valueOf<std::string>(properties, "apdu.x"), "kept");
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x94);
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info.0_info.type"), 3);
    EXPECT_FALSE(properties.hasAttribute("earlier.description"));
    EXPECT_TRUE(properties.hasAttribute("0_info.description"));
}
