// FT1.2 frames: the kind of bytes, their description and the constructors' minimum sizes.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/ft12/Ft12Frames.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using talvo::test::fromHex;
using talvo::test::initialised;
using talvo::test::valueOf;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// The buffer views the vector's own bytes (third argument true), so the vector must outlive it and
// no copy is made.
Buffer viewOf(Bytes& bytes) {
    return Buffer(bytes.data(), bytes.size(), true);
}

// Taken by value so a temporary from fromHex can be viewed; the copy lives until toProperties
// returns.
PropertyCollection describe(Bytes bytes) {
    PropertyCollection properties;
    ft12::toProperties(properties, viewOf(bytes));
    return properties;
}

}  // namespace

TEST(Ft12, KindsBySizeStartAndEnd) {
    // The kind is the start byte, or 0 when the bytes are no frame. "E5 E5" fails because an ack
    // is exactly one byte. "68 02 03 68 73 01 76 16" still counts as 0x68, because its eight bytes
    // fit the first length byte: 4 + 2 + 2.
    const std::vector<std::pair<const char*, unsigned char>> cases{
        {"E5", 0xE5},
        {"E5 E5", 0},
        {"10 49 49 16", 0x10},
        {"10 49 49 15", 0},
        {"11 49 49 16", 0},
        {"68 01 01 68 73 73 16", 0x68},
        {"68 02 03 68 73 01 76 16", 0x68},
        {"68 01 01 68 73 16", 0},
        {"68 01 01 68 73 73 15", 0},
        {"", 0},
    };
    for (const auto& [hex, kind] : cases) {
        Bytes bytes = fromHex(hex);
        EXPECT_EQ(ft12::getFrameKind(viewOf(bytes)), kind) << hex;
        // isValid agrees with the kind: valid exactly when the kind is non-zero.
        EXPECT_EQ(ft12::isValid(viewOf(bytes)), kind != 0) << hex;
    }
}

TEST(Ft12, DescribesEachKind) {
    const auto ack = describe(fromHex("E5"));
    EXPECT_EQ(valueOf<std::string>(ack, "frame.protocol"), "ft12");
    EXPECT_EQ(valueOf<std::string>(ack, "frame.name"), "AckFrame");
    EXPECT_EQ(valueOf<unsigned char>(ack, "ack"), 0xE5);

    const auto fixed = describe(fromHex("10 49 49 16"));
    EXPECT_EQ(valueOf<std::string>(fixed, "frame.name"), "FixedLengthFrame");
    EXPECT_EQ(valueOf<unsigned char>(fixed, "start"), 0x10);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "dir"), 0);
    // The control byte 0x49 = 0100 1001 splits into dir 0, prm 1, fcb 0, fcv 0 and function code
    // 9. The checksum of a fixed frame equals that one control byte.
    EXPECT_EQ(valueOf<unsigned char>(fixed, "prm"), 1);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "fcb"), 0);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "fcv"), 0);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "function_code"), 9);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "checksum"), 0x49);
    EXPECT_EQ(valueOf<unsigned char>(fixed, "end"), 0x16);

    const auto variable = describe(fromHex("68 03 03 68 73 01 02 76 16"));
    EXPECT_EQ(valueOf<std::string>(variable, "frame.name"), "VariableLengthFrame");
    EXPECT_EQ(valueOf<unsigned char>(variable, "start1"), 0x68);
    EXPECT_EQ(valueOf<unsigned char>(variable, "length1"), 3);
    EXPECT_EQ(valueOf<unsigned char>(variable, "length2"), 3);
    EXPECT_EQ(valueOf<unsigned char>(variable, "start2"), 0x68);
    // Control 0x73 = 0111 0011 gives prm 1, fcb 1, fcv 1 and function code 3. The checksum is 0x73
    // + 0x01 + 0x02 = 0x76.
    EXPECT_EQ(valueOf<unsigned char>(variable, "fcb"), 1);
    EXPECT_EQ(valueOf<unsigned char>(variable, "fcv"), 1);
    EXPECT_EQ(valueOf<unsigned char>(variable, "function_code"), 3);
    EXPECT_EQ(valueOf<Bytes>(variable, "data"), fromHex("01 02"));
    EXPECT_EQ(valueOf<unsigned char>(variable, "checksum"), 0x76);
    EXPECT_EQ(valueOf<unsigned char>(variable, "end"), 0x16);

    // An invalid frame is not described at all: the collection stays empty.
    EXPECT_TRUE(describe(fromHex("10 49 49 15")).isEmpty());
}

TEST(Ft12, VariableFrameLengthsAsTheyStand) {
    const auto controlOnly = describe(fromHex("68 01 01 68 73 73 16"));
    EXPECT_EQ(valueOf<Bytes>(controlOnly, "data"), Bytes{});
    EXPECT_EQ(valueOf<unsigned char>(controlOnly, "checksum"), 0x73);
    EXPECT_EQ(valueOf<unsigned char>(controlOnly, "end"), 0x16);

    // Length 5 claims more bytes than the seven present, so data, checksum and end read as
    // unreadable. The control-byte fields before them are still described.
    const auto tooLong = describe(fromHex("68 05 05 68 73 16 16"));
    for (const char* key : {"data", "checksum", "end"})
        EXPECT_TRUE(talvo::test::isUnreadable(tooLong, key)) << key;
    EXPECT_EQ(valueOf<unsigned char>(tooLong, "prm"), 1);

    // Differing length bytes are each reported as read; neither is chosen over the other.
    const auto different = describe(fromHex("68 02 03 68 73 01 76 16"));
    EXPECT_EQ(valueOf<unsigned char>(different, "length1"), 2);
    EXPECT_EQ(valueOf<unsigned char>(different, "length2"), 3);
}

TEST(Ft12, ConstructorsAndInit) {
    Bytes none;
    Bytes three(3, 0);
    Bytes four(4, 0);
    // Minimum sizes: an ack needs one byte and a fixed frame four; a variable frame needs more
    // than four.
    EXPECT_THROW(ft12::AckFrame(none.data(), 0, true), BufferTooSmallException);
    EXPECT_THROW(ft12::FixedLengthFrame(three.data(), three.size(), true), BufferTooSmallException);
    EXPECT_THROW(ft12::VariableLengthFrame(four.data(), four.size(), true), BufferTooSmallException);

    EXPECT_EQ(initialised<ft12::AckFrame>(Bytes{0}), fromHex("E5"));
    // init writes only the fixed start and end bytes, so zeroed control and checksum stay 0.
    EXPECT_EQ(initialised<ft12::FixedLengthFrame>(four), fromHex("10 00 00 16"));
    // init writes both 0x68 start bytes and puts 0x16 after the checksum at index 4 + 1 + 1 = 6.
    // The lengths, control and data are kept.
    EXPECT_EQ(initialised<ft12::VariableLengthFrame>(fromHex("00 01 01 00 73 00 00")), fromHex("68 01 01 68 73 00 16"));
    Bytes shortVariable = fromHex("00 05 05 00 73 00 00");
    // With length 5 the end byte would fall at index 10, past the seven bytes, so init throws.
    EXPECT_THROW(ft12::VariableLengthFrame(shortVariable.data(), shortVariable.size(), true).init(),
                 OutOfBoundsException);
    // The failing init left the viewed bytes unchanged: it wrote nothing before throwing.
    EXPECT_EQ(shortVariable, fromHex("00 05 05 00 73 00 00"));
}
