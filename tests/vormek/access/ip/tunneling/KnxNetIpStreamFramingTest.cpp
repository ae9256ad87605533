// Cutting KNXnet/IP frames out of a TCP byte stream, and finding the stream corrupt as soon as the
// bytes at a frame start show it.
#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include "support/HexBytes.h"
#include "support/TestEnvironment.h"
#include "support/knxnetip/KnxNetIpBytes.h"

#include <gtest/gtest.h>

using namespace vormek::access;
using talvo::test::hexBytes;
using talvo::test::toHex;
using Bytes = std::vector<unsigned char>;

namespace {

// Only protocol version 0x10 is accepted, so a frame start with version 0x20 counts as corruption.
const Bytes Versions{0x10};

// The total length counts the 6 header bytes and is written high byte first. Example: a 7-byte
// body gives a total of 13, written as 00 0D.
Bytes frameOf(unsigned short serviceType, const Bytes& body, unsigned char version = 0x10)
{
    const std::size_t total = body.size() + 6;
    Bytes bytes{0x06, version, static_cast<unsigned char>(serviceType >> 8), static_cast<unsigned char>(serviceType),
                static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A TUNNELLING_FEATURE_INFO: a frame whose length only its header tells.
Bytes featureInfo(std::size_t valueLength, unsigned char fill)
{
    // Four bytes of connection header, two more bytes, then the value. Values of 0, 1 or 2 bytes
    // give totals of 12, 13 or 14, the only totals the framing accepts for 0x0425, so
    // featureInfo(3, ...) at 15 is corrupt.
    Bytes body{0x04, 0x07, 0x00, 0x00, 0x03, 0x00};
    body.insert(body.end(), valueLength, fill);
    return frameOf(0x0425, body);
}

// A TUNNELLING_REQUEST around the cEMI message.
Bytes tunnelingRequest(const Bytes& cemi)
{
    // With the 11-byte Confirmation, the total is 6 + 4 + 11 = 21.
    Bytes body{0x04, 0x07, 0x00, 0x00};
    body.insert(body.end(), cemi.begin(), cemi.end());
    return frameOf(0x0420, body);
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Only header bytes 4 and 5 change, so the body no longer matches what the header claims.
Bytes withTotalLength(Bytes frame, std::size_t total)
{
    frame[4] = static_cast<unsigned char>(total >> 8);
    frame[5] = static_cast<unsigned char>(total);
    return frame;
}

// length must not exceed bytes.size().
Bytes head(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// An L_Data.con of a group write with one data byte.
const Bytes Confirmation = hexBytes("2E 00 BC E0 11 05 0A 01 01 00 81");

using talvo::test::ipbytes::longestLData;

}  // namespace

TEST(KnxNetIpStreamFraming, CutsFramesAndKeepsWhatIsStillArriving)
{
    const Bytes first = featureInfo(1, 0x11);
    const Bytes second = tunnelingRequest(Confirmation);
    const Bytes third = featureInfo(2, 0x33);
    const Bytes propReadCon = tunnelingRequest(hexBytes("FB 00 0B 01 34 10 01 11 05"));
    const Bytes longest = tunnelingRequest(longestLData());
    // The longest L_Data in a tunnelling request makes a 530-byte frame, the upper bound the
    // corruption messages give for 0x0420.
    ASSERT_EQ(longest.size(), LongestStreamFrame);
    struct Case
    {
        const char* name;
        Bytes stream;
        std::vector<Bytes> frames;
        Bytes pending;
    };
    // The first 17 of the request's 21 bytes stop before the cEMI length byte at offset 18, so
    // nothing yet contradicts the header and the bytes wait. The 5-byte case is still short of a
    // whole header.
    const std::vector<Case> cases{
        {"two frames and 3 bytes of a third", join({first, second, head(third, 3)}), {first, second}, head(third, 3)},
        {"5 bytes of a header kept whole", head(third, 5), {}, head(third, 5)},
        {"a data request whose L_Data has not fully come", head(second, 17), {}, head(second, 17)},
        {"a management confirmation, whose length only the header tells", propReadCon, {propReadCon}, {}},
        {"the longest frame of a tunnel", longest, {longest}, {}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is both input and output: whole frames leave from its front, and what remains
        // must equal the pending bytes exactly.
        Bytes buffer = c.stream;
        const StreamFrames taken = takeKnxNetIpFrames(buffer, Versions);
        EXPECT_EQ(taken.frames, c.frames);
        EXPECT_EQ(taken.corruption, "");
        EXPECT_EQ(toHex(buffer), toHex(c.pending));
    }
}

TEST(KnxNetIpStreamFraming, OneFrameArrivingByteByByteComesOutOnceWhole)
{
    const Bytes frame = tunnelingRequest(longestLData());
    Bytes buffer;
    std::vector<Bytes> frames;
    // Each step adds one byte and calls again. No frame may come out before the last byte, and the
    // one that does must be the whole frame.
    for (unsigned char byte : frame) {
        EXPECT_TRUE(frames.empty());
        buffer.push_back(byte);
        const StreamFrames taken = takeKnxNetIpFrames(buffer, Versions);
        ASSERT_EQ(taken.corruption, "");
        frames.insert(frames.end(), taken.frames.begin(), taken.frames.end());
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame);
    // Nothing stays behind once the frame has been taken.
    EXPECT_TRUE(buffer.empty());
}

// The stream is corrupt as soon as the bytes at a frame start show it, however few they are and
// whether or not the rest of the lying frame ever comes; the frames before are handed out.
TEST(KnxNetIpStreamFraming, FrameStartThatCannotBeTrustedMakesTheStreamCorrupt)
{
    const Bytes good = featureInfo(1, 0x11);
    const Bytes confirmation = tunnelingRequest(Confirmation);
    const Bytes longest = tunnelingRequest(longestLData());
    struct Case
    {
        const char* name;
        Bytes start;
        const char* corruption;
    };
    // Each start carries only the bytes needed to judge it. One byte shows a wrong header length,
    // two a wrong version, and six a total out of the service type's range, such as 531 against 12
    // to 530 for 0x0420. For the L_Data cases, 19 bytes reach the cEMI length byte, enough to see
    // an 11-byte L_Data inside a frame that claims 31.
    const std::vector<Case> cases{
        {"a byte that is no header length", {0x01}, "header length 1 instead of 6"},
        {"protocol version 0x20", {0x06, 0x20}, "protocol version 0x20 not accepted"},
        {"total length below a header", head(withTotalLength(good, 5), 6),
         "service type 0x0425 with a total length of 5 bytes (12 to 14 possible)"},
        {"a frame of an unknown type below a header", head(withTotalLength(frameOf(0x0999, {}), 5), 6),
         "service type 0x0999 with a total length of 5 bytes (6 to 530 possible)"},
        // A feature frame's value is at most 2 bytes long: one that claims the longest frame of a
        // tunnel would swallow the frames behind it.
        {"a feature response claiming 530 bytes", head(withTotalLength(frameOf(0x0423, {4, 7, 0, 0, 4, 0}), 530), 6),
         "service type 0x0423 with a total length of 530 bytes (12 to 14 possible)"},
        {"a feature info one byte too long", featureInfo(3, 0x11),
         "service type 0x0425 with a total length of 15 bytes (12 to 14 possible)"},
        {"total length 65535", head(withTotalLength(confirmation, 65535), 6),
         "service type 0x0420 with a total length of 65535 bytes (12 to 530 possible)"},
        {"one byte beyond the longest frame", head(withTotalLength(longest, 531), 6),
         "service type 0x0420 with a total length of 531 bytes (12 to 530 possible)"},
        {"a connection state response that is no 8 bytes", head(withTotalLength(frameOf(0x0208, {7, 0}), 18), 6),
         "service type 0x0208 with a total length of 18 bytes (8 to 8 possible)"},
        {"an L_Data 10 bytes shorter than its frame", head(withTotalLength(confirmation, confirmation.size() + 10), 19),
         "service type 0x0420 with a total length of 31 bytes around an L_Data of 11"},
        {"an L_Data longer than its frame", withTotalLength(confirmation, confirmation.size() - 1),
         "service type 0x0420 with a total length of 20 bytes around an L_Data of 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A well-formed frame comes first, so each case also checks that the frames before the bad
        // start are still handed out.
        Bytes buffer = join({good, c.start});
        const StreamFrames taken = takeKnxNetIpFrames(buffer, Versions);
        EXPECT_EQ(taken.frames, std::vector<Bytes>{good});
        EXPECT_EQ(taken.corruption, c.corruption);
    }
}
