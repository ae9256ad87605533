// Building and encoding the KNXnet/IP frames of the tunnelling and device-management connectors:
// header rules, byte-exact requests and the total length kept in step with the body.
#include "knx/KnxNetIpFrames.h"
#include "support/KnxNetIpFixtures.h"
#include "support/KnxNetIpRequests.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek::knx;
using talvo::test::toHex;
using talvo::test::fromHex;

namespace {

// Returns the bytes from a fresh vector, so every call sees only this frame's encoding.
template <typename Frame>
std::vector<unsigned char> encode(Frame& frame)
{
    std::vector<unsigned char> bytes;
    frame.encode(bytes);
    return bytes;
}

// Reads only the six header bytes, so the version and length rules are checked apart from any
// body.
bool headerValid(const std::string& hex)
{
    KnxNetIpHeader header;
    header.decode(fromHex(hex));
    return header.isValid();
}

}  // namespace

TEST(KnxNetIpHeader, AcceptsListedVersionsAndACompleteHeaderOnly)
{
    EXPECT_TRUE(headerValid("06100420000a"));
    EXPECT_TRUE(headerValid("06200420000a"));  // 2.0 is accepted until the list says otherwise
    // Version 0x30 is not in the supported list.
    EXPECT_FALSE(headerValid("06300420000a"));
    // The header length byte must be 6; 7 is refused.
    EXPECT_FALSE(headerValid("07100420000a"));
    // A total length that does not even cover the header cannot delimit a frame.
    EXPECT_FALSE(headerValid("061004210005"));
    EXPECT_FALSE(headerValid("061004210000"));
    // A total length of 6, the header alone, is the smallest accepted value.
    EXPECT_TRUE(headerValid("061004210006"));

    KnxNetIpHeader header;
    header.decode(fromHex("06200420000a"));
    // Narrowing the supported versions to 0x10 makes the same 2.0 header invalid.
    header.setSupportedVersions({0x10});
    EXPECT_FALSE(header.isValid());
}

TEST(KnxNetIpHeader, BodyLengthIsLimitedToSixteenBitsTotal)
{
    KnxNetIpHeader header;
    // (0xFFFF - 6) + 6 header bytes = 0xFFFF, the largest total length the field can hold.
    header.setBodyLength(0xFFFF - 6);
    EXPECT_EQ(header.getTotalLength(), 0xFFFF);

    header.setBodyLength(4);
    try {
        // (0xFFFF - 5) + 6 = 0x10000, which does not fit the 16-bit field, so the setter throws.
        header.setBodyLength(0xFFFF - 5);
        FAIL() << "no exception";
    } catch (const Poco::RangeException& error) {
        EXPECT_EQ(error.message(), "The body length is to large.");
        EXPECT_EQ(error.code(), 0);
    }
    // The failed call left the previous body length of 4 in place: 4 + 6 = 10.
    EXPECT_EQ(header.getTotalLength(), 10);
}

TEST(KnxNetIpFrames, RequestsEncodeByteExact)
{
    for (const auto& request : talvo::test::knxnetip::encodedRequests())
        EXPECT_EQ(toHex(request.encoded), request.expectedHex) << request.name;
}

TEST(KnxNetIpFrames, NewFramesAreReadyToEncode)
{
    ConnectionStateRequestFrame state;
    // 0x10 = 16 bytes: header, channel 0 with a zero byte, and a UDP HPAI with zero address and
    // port.
    EXPECT_EQ(toHex(encode(state)), "06100207001000000801000000000000");
    EXPECT_TRUE(state.isValid());

    ExtendedTunnelingCRI cri;
    std::vector<unsigned char> bytes;
    cri.encode(bytes);
    // Length 6 and connection type 4, then layer, a zero byte and a two-byte individual address,
    // all zero.
    EXPECT_EQ(toHex(bytes), "060400000000");
    EXPECT_TRUE(cri.isValid());
}

TEST(KnxNetIpFrames, TotalLengthFollowsAGrowingCemiFrame)
{
    TunnelingRequestFrame frame;
    setupDataRequestBody(frame.getBody(), std::vector<unsigned char>(11, 0x11), 1, 0);
    // The cEMI frame set afterwards replaces the 11 bytes given to setupDataRequestBody.
    frame.getBody().setCemi(std::vector<unsigned char>(20, 0x22));

    const std::vector<unsigned char> bytes = encode(frame);
    ASSERT_EQ(bytes.size(), 30u);
    // 6 + 4 + 20 = 30 = 0x1e is written into the header by encode.
    EXPECT_EQ(toHex({bytes.begin(), bytes.begin() + 6}), "06100420001e");
    EXPECT_EQ(frame.getHeader().getTotalLength(), 30);
}

TEST(KnxNetIpFrames, BodyTooLargeForTheTotalLengthIsRefusedNotWrapped)
{
    TunnelingRequestFrame frame;
    // 0xFFFF - 10 + 1 cEMI bytes plus 10 bytes of headers give 0x10000. This throws instead of
    // being written as a wrapped length of 0.
    setupDataRequestBody(frame.getBody(), std::vector<unsigned char>(0xFFFF - 10 + 1, 0x00), 1, 0);
    std::vector<unsigned char> bytes;
    EXPECT_THROW(frame.encode(bytes), Poco::RangeException);
}

TEST(KnxNetIpFrames, DataAckSetupResetsTheStatus)
{
    TunnelingAckFrame frame;
    frame.getBody().getConnectionHeader().setStatus(0x29);
    setupDataAckBody(frame.getBody(), 3, 4);
    // The body is 04 03 04 00: channel 3, sequence 4, and the preset status 0x29 set back to 0.
    EXPECT_EQ(toHex(encode(frame)), "06100421000a04030400");
}
