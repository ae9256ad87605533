// The stack RPC packet: the test codes of checkPacket, the description and the header defaults.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/stack_rpc/YtRpcPacket.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::stack_rpc;
using talvo::test::fromHex;
using talvo::test::initialised;
using Bytes = std::vector<unsigned char>;

namespace {

// "YtRc", version, service, status 0, body length, then the body bytes.
Bytes packet(const std::string& version, unsigned short service, unsigned short bodyLength, std::size_t bodyBytes) {
    // The header is 12 bytes: a 4-byte id, a 2-byte version given as hex text, then service,
    // status and body length, each 2 bytes big-endian. Service 0x2018 becomes 20 18, for example.
    Bytes bytes = fromHex("59 74 52 63" + version);
    bytes.push_back(static_cast<unsigned char>(service >> 8));
    bytes.push_back(static_cast<unsigned char>(service));
    bytes.insert(bytes.end(), {0x00, 0x00, static_cast<unsigned char>(bodyLength >> 8),
                               static_cast<unsigned char>(bodyLength)});
    // bodyBytes filler bytes of 0xAB are appended regardless of bodyLength, so a case can make the
    // declared length disagree with the real bytes.
    bytes.insert(bytes.end(), bodyBytes, 0xAB);
    return bytes;
}

// Takes the bytes by value so the view points into a copy that lives for the whole call.
int check(Bytes bytes) {
    const YtRpcPacket view(bytes.data(), bytes.size(), true);
    return checkPacket(view);
}

}  // namespace

TEST(StackRpc, CheckCodes) {
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
    };
    // These cases show the codes: 0 accepted, 2 wrong id, 3 wrong version, 4 unknown service, 5
    // declared body longer than the bytes, 6 length not allowed for the service. Service 2 needs
    // exactly 0x2018 = 8216 bytes, 5 takes one byte, 1 and 3 take none, 4 and 6 take any length.
    // Bytes past the declared length are accepted, as the last case shows.
    const std::vector<Case> cases{
        {"service 1, no body", packet("01 00", 1, 0, 0), 0},
        {"service 1 with a body", packet("01 00", 1, 1, 1), 6},
        {"body length past the bytes", packet("01 00", 1, 1, 0), 5},
        {"service 2, full body", packet("01 00", 2, 0x2018, 8216), 0},
        {"service 2, one byte short", packet("01 00", 2, 0x2018, 8215), 5},
        {"service 2, other length", packet("01 00", 2, 4, 4), 6},
        {"service 3 with a body", packet("01 00", 3, 2, 2), 6},
        {"service 4, any length", packet("01 00", 4, 3, 3), 0},
        {"service 6, any length", packet("01 00", 6, 9, 9), 0},
        {"service 5, one byte", packet("01 00", 5, 1, 1), 0},
        {"service 5, two bytes", packet("01 00", 5, 2, 2), 6},
        {"service 0", packet("01 00", 0, 0, 0), 4},
        {"service 7", packet("01 00", 7, 0, 0), 4},
        {"version 01 01", packet("01 01", 1, 0, 0), 3},
        {"body length below the bytes", packet("01 00", 4, 2, 5), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.bytes), c.code) << c.what;

    // Both the id and the version are wrong here. Getting code 2 rather than 3 shows the id check
    // runs first.
    Bytes zeroId = packet("01 01", 1, 0, 0);
    std::fill(zeroId.begin(), zeroId.begin() + 4, 0);
    EXPECT_EQ(check(zeroId), 2) << "the id is tested before the version";
}

TEST(StackRpc, ShortPacketsAndFailures) {
    Bytes eleven(11, 0);
    // Eleven bytes are one short of the 12-byte header, so construction throws instead of
    // returning a view.
    EXPECT_THROW(YtRpcPacket(eleven.data(), eleven.size(), true), BufferTooSmallException);

    Bytes bytes = packet("01 00", 1, 0, 0);
    YtRpcPacket view(bytes.data(), bytes.size(), true);
    // Shrinking the view to 8 bytes cuts into the header. checkPacket reports this as code 5
    // rather than throwing.
    view.setSize(8);
    EXPECT_EQ(checkPacket(view), 5);
}

TEST(StackRpc, DescribesEveryBodyByte) {
    // The declared length is 2 but 5 body bytes follow. The description shows all five, and
    // frame.size is 12 header bytes plus 5, which is 17.
    Bytes bytes = packet("01 00", 4, 2, 5);
    const auto properties = talvo::test::describe(YtRpcPacket(bytes.data(), bytes.size(), true));
    using talvo::test::valueOf;
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "stack_rpc");
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "YtRpcPacket");
    EXPECT_EQ(valueOf<unsigned int>(properties, "packet_id"), 0x59745263u);
    EXPECT_EQ(valueOf<unsigned short>(properties, "version"), 0x0100);
    EXPECT_EQ(valueOf<unsigned short>(properties, "service"), 4);
    EXPECT_EQ(valueOf<unsigned short>(properties, "status"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "body_length"), 2);
    EXPECT_EQ(valueOf<Bytes>(properties, "body"), Bytes(5, 0xAB));
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 17u);
}

TEST(StackRpc, InitWritesTheHeaderDefaults) {
    // Init writes the id, version 01 00 and zero service, status and length. The two bytes after
    // the 12-byte header stay 0xFF.
    EXPECT_EQ(initialised<YtRpcPacket>(Bytes(14, 0xFF)), fromHex("59 74 52 63 01 00 00 00 00 00 00 00 FF FF"));
}
