// Cutting KNXnet/IP frames out of a TCP byte stream.
#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include "support/TestEnvironment.h"

#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

using namespace vormek::access;
using Bytes = std::vector<unsigned char>;

namespace {

const Bytes Versions{0x10};

Bytes frameOf(std::size_t bodyLength, unsigned char version = 0x10, unsigned char fill = 0xAA)
{
    const std::size_t total = bodyLength + 6;
    Bytes bytes{0x06, version, 0x04, 0x20, static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    bytes.insert(bytes.end(), bodyLength, fill);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(KnxNetIpStreamFraming, CutsFramesAndKeepsWhatMayStillBecomeOne)
{
    const Bytes first = frameOf(4, 0x10, 0x11);
    const Bytes second = frameOf(10, 0x10, 0x22);
    const Bytes third = frameOf(2, 0x10, 0x33);
    const Bytes version20 = frameOf(3, 0x20);
    struct Case
    {
        const char* name;
        Bytes stream;
        std::vector<Bytes> frames;
        Bytes pending;
    };
    const std::vector<Case> cases{
        {"two frames and 3 bytes of a third", join({first, second, Bytes(third.begin(), third.begin() + 3)}),
         {first, second}, Bytes(third.begin(), third.begin() + 3)},
        {"garbage before a frame", join({{0x01, 0x02, 0x03, 0x04}, first}), {first}, {}},
        {"version 0x20 skipped byte by byte", join({version20, first}), {first}, {}},
        {"only 5 bytes kept whole", {0x06, 0x10, 0x04, 0x20, 0x00}, {}, {0x06, 0x10, 0x04, 0x20, 0x00}},
        {"incomplete frame after garbage keeps its header", join({{0xFF, 0xFF}, Bytes(second.begin(), second.end() - 1)}),
         {}, Bytes(second.begin(), second.end() - 1)},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        Bytes buffer = c.stream;
        EXPECT_EQ(takeKnxNetIpFrames(buffer, Versions), c.frames) << c.name;
        EXPECT_EQ(talvo::test::toHex(buffer), talvo::test::toHex(c.pending)) << c.name;
    }
}

TEST(KnxNetIpStreamFraming, OneFrameArrivingByteByByteComesOutOnceWhole)
{
    const Bytes frame = frameOf(300);
    Bytes buffer;
    std::vector<Bytes> frames;
    for (unsigned char byte : frame) {
        EXPECT_TRUE(frames.empty());
        buffer.push_back(byte);
        for (auto& found : takeKnxNetIpFrames(buffer, Versions))
            frames.push_back(found);
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame);
    EXPECT_TRUE(buffer.empty());
}

TEST(KnxNetIpStreamFraming, TotalLengthBelowTheHeaderIsAConnectionFailure)
{
    for (unsigned char total : {0, 1, 5}) {
        Bytes buffer{0x06, 0x10, 0x04, 0x20, 0x00, total, 0x06, 0x10};
        EXPECT_THROW(takeKnxNetIpFrames(buffer, Versions), Poco::Net::ConnectionAbortedException) << int(total);
    }
}
