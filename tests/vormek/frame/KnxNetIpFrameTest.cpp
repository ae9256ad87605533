// The KNXnet/IP header and frame: building datagrams, validating received ones, the body factory
// and the description.
#include "FrameTestSupport.h"
#include "support/LogCapture.h"

#include "frame/FrameException.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SecureBodies.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;
using talvo::test::fromHex;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds the endpoint used by the frame tests. Port 3671 is written big-endian as 0E 57, so the
// HPAI serialises to the eight bytes 08 01 C0 A8 01 0A 0E 57 seen in the expected datagrams below.
Hpai endpoint() {
    Hpai hpai;
    hpai.setHostProtocolCode(1);
    hpai.setIpAddress(0xC0A8010A);
    hpai.setPort(3671);
    return hpai;
}

}  // namespace

// A default header already holds a header length of 6, version 0x10 and a total length of 6 with
// service type zero. Setters change only their own field.
TEST(KnxNetIpHeader, DefaultsAndFields) {
    KnxNetIpHeader header;
    EXPECT_EQ(header.getBytes(), fromHex("06 10 00 00 00 06"));
    header.setServiceType(0x0203);
    header.setTotalLength(14);
    EXPECT_EQ(header.getBytes(), fromHex("06 10 02 03 00 0E"));
    Bytes five(5, 0);
    // Fewer than the 6 header bytes is refused when the header is constructed, not on first read.
    EXPECT_THROW(KnxNetIpHeader(five.data(), 5, true), BufferTooSmallException);

    // The header is laid over the vector itself, so init writes into these bytes. It resets header
    // length, version and total length (0x20 becomes 6) but keeps the service type 0x0203.
    Bytes bytes = fromHex("00 00 02 03 00 20");
    KnxNetIpHeader parsed(bytes.data(), bytes.size(), true);
    parsed.init();
    EXPECT_EQ(bytes, fromHex("06 10 02 03 00 06"));

    // Header properties carry no prefix here. Inside a frame the same keys appear under "header."
    // (see the tests further down).
    PropertyCollection properties;
    parsed.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.protocol"), "knxnetip");
    EXPECT_EQ(properties.getStringProperty("frame.name"), "KnxNetIpHeader");
    EXPECT_EQ(properties.getProperty("header_length").extract<unsigned char>(), 6);
    EXPECT_EQ(properties.getProperty("protocol_version").extract<unsigned char>(), 0x10);
    EXPECT_EQ(properties.getProperty("service_type_id").extract<unsigned short>(), 0x0203);
    EXPECT_EQ(properties.getProperty("total_length").extract<unsigned short>(), 6);
}

// A description request is a 6-byte header plus the 8-byte HPAI, so the total length is 14 (0x0E).
// In both frames built from a body here, capacity minus size is 500: 514 - 14 and 509 - 9.
TEST(KnxNetIpFrame, BuildsDatagrams) {
    const KnxNetIpFrame description(DescriptionRequest, endpoint());
    EXPECT_EQ(description.getBytes(), fromHex("06 10 02 03 00 0E 08 01 C0 A8 01 0A 0E 57"));
    EXPECT_EQ(description.getSize(), 14u);
    EXPECT_EQ(description.getCapacity(), 514u);
    EXPECT_TRUE(description.isValid());

    // With an empty body the datagram is only the header, and total length 6 still counts as
    // valid.
    const KnxNetIpFrame empty(0x0209, Bytes{});
    EXPECT_EQ(empty.getBytes(), fromHex("06 10 02 09 00 06"));
    EXPECT_TRUE(empty.isValid());

    const KnxNetIpFrame fromVector(0x0420, Bytes{1, 2, 3});
    EXPECT_EQ(fromVector.getBytes(), fromHex("06 10 04 20 00 09 01 02 03"));
    EXPECT_EQ(fromVector.getCapacity(), 509u);
}

// The frame starts at 16 bytes. Cutting the body to 2 bytes gives 8. Growing it to 100 bytes gives
// a total length of 106, and every resize rewrites the header's total length.
TEST(KnxNetIpFrame, SetBodyCutsAndGrows) {
    KnxNetIpFrame frame(0x0420, Bytes(10, 0xAA));
    frame.setBody(Buffer(Bytes{1, 2}));
    EXPECT_EQ(frame.getSize(), 8u);
    EXPECT_EQ(frame.getHeader().getTotalLength(), 8);
    const unsigned char* before = frame.getData();
    frame.setBody(Buffer(Bytes(100, 3)));
    EXPECT_EQ(frame.getData(), before);  // within the spare capacity
    EXPECT_EQ(frame.getHeader().getTotalLength(), 106);
    EXPECT_TRUE(frame.isValid());
    // 0xFFFA body bytes plus the 6 header bytes make 65536, one above what the 16-bit total length
    // can hold, so setBody throws instead of wrapping to 0.
    EXPECT_THROW(frame.setBody(Buffer(std::size_t{0xFFFA})), OutOfBoundsException);
}

TEST(KnxNetIpFrame, Validation) {
    struct Case {
        const char* hex;
        bool valid;
    };
    // A datagram counts as valid only when the header length is exactly 6, the version's high
    // nibble is 1 and the total length equals the byte count. Trailing bytes also fail, as the
    // seven-byte case shows.
    const Case cases[] = {
        {"06 10 02 01 00 06", true},
        {"06 20 02 01 00 06", false},  // protocol version 2.0
        {"06 13 02 01 00 06", true},   // only the high nibble counts
        {"06 10 02 01 00 07", false},  // total length one above the bytes
        {"06 10 02 01 00 06 00", false},
        {"08 10 02 01 00 08 00 00", false},  // header length other than 6
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnxNetIpFrame(fromHex(c.hex)).isValid(), c.valid) << c.hex;

    // Some inputs throw instead of returning false. An empty frame and a header length of 9 over
    // only 6 bytes give OutOfBoundsException, and a header length below 6 gives
    // BufferTooSmallException. A header length of 8 over 8 bytes only returns false.
    EXPECT_THROW(KnxNetIpFrame().isValid(), OutOfBoundsException);
    EXPECT_THROW(KnxNetIpFrame(fromHex("05 10 02 01 00 05")).isValid(), BufferTooSmallException);
    EXPECT_THROW(KnxNetIpFrame(fromHex("09 10 02 01 00 06")).isValid(), OutOfBoundsException);
}

// getBody is a view onto the frame's own bytes. Writing body byte 0 changes frame byte 6, the
// first byte after the header.
TEST(KnxNetIpFrame, BodyViewsTheFrame) {
    KnxNetIpFrame frame;
    frame.assign(fromHex("06 10 02 01 00 08 01 02"));
    AbstractProtocolFrame body = frame.getBody();
    EXPECT_EQ(body.getBytes(), Bytes({1, 2}));
    body.setByte(0, 9);
    EXPECT_EQ(frame.getByte(6), 9);
    // A header-only frame yields an empty body, but a frame with no bytes at all throws.
    EXPECT_EQ(KnxNetIpFrame(fromHex("06 10 02 01 00 06")).getBody().getSize(), 0u);
    EXPECT_THROW(KnxNetIpFrame().getBody(), OutOfBoundsException);
}

// A datagram whose total length disagrees with its bytes is refused, both with bytes missing
// and with bytes beyond the announced length.
TEST(KnxNetIpFrame, RefusesABodyWhoseTotalLengthDisagrees) {
    // The total length says 14, but only 10 bytes are present.
    const KnxNetIpFrame truncated(fromHex("06 10 02 03 00 0E 08 01 C0 A8"));
    EXPECT_THROW(truncated.getBody(), OutOfBoundsException);
    EXPECT_THROW(truncated.createBody(), OutOfBoundsException);
    // Here 16 bytes are present against a total length of 14. Extra bytes are refused just like
    // missing ones.
    const KnxNetIpFrame trailing(fromHex("06 10 02 03 00 0E 08 01 C0 A8 01 0A 0E 57 FF FF"));
    EXPECT_THROW(trailing.createBody(), OutOfBoundsException);

    // toProperties does not throw on the bad length. It still reports the header and writes "---"
    // in place of the body.
    PropertyCollection properties;
    trailing.toProperties(properties);
    EXPECT_EQ(properties.getProperty("header.total_length").extract<unsigned short>(), 14);
    EXPECT_EQ(properties.getStringProperty("body"), "---");
}

// Total length 0x14 = 20 matches the 20 bytes, whose body is 0x55 filler. init restores a bare
// header, keeps service type 0x0205 and cuts the datagram back to 6 bytes.
TEST(KnxNetIpFrame, InitRewritesTheHeaderAndCutsTheBody) {
    Bytes datagram = fromHex("06 10 02 05 00 14");
    datagram.resize(20, 0x55);
    KnxNetIpFrame frame(datagram);
    frame.init();
    EXPECT_EQ(frame.getBytes(), fromHex("06 10 02 05 00 06"));
    // A header length byte of 0 makes init throw, so init checks the existing header before
    // rewriting it.
    EXPECT_THROW(KnxNetIpFrame(fromHex("00 10 02 05 00 06")).init(), BufferTooSmallException);
}

// createBody picks the body class from the service type. The HPAI body it returns shares the
// frame's storage and starts 6 bytes in, right after the header.
TEST(KnxNetIpFrame, BodyFactoryByServiceType) {
    const Bytes hpai = endpoint().getBytes();
    const KnxNetIpFrame search(SearchRequest, hpai);
    auto body = search.createBody();
    ASSERT_NE(dynamic_cast<Hpai*>(body.get()), nullptr);
    EXPECT_EQ(body->getData(), search.getData() + 6);

    // The response body is two blocks. The first is a 54-byte block starting with length 54 and
    // type 1, the device-information layout tested in KnxNetIpStructureTest. The second is a
    // 4-byte block of type 2 holding one family entry, id 2 and version 1.
    Bytes description(54, 0);
    description[0] = 54;
    description[1] = 1;
    const Bytes families = fromHex("04 02 02 01");
    description.insert(description.end(), families.begin(), families.end());
    EXPECT_NE(dynamic_cast<DescriptionResponseBody*>(
                  KnxNetIpFrame(DescriptionResponse, description).createBody().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SessionStatusBody*>(KnxNetIpFrame(SessionStatus, Bytes{0, 0}).createBody().get()),
              nullptr);

    // A search request with no body bytes cannot hold the 8-byte HPAI, so createBody throws.
    EXPECT_THROW(KnxNetIpFrame(fromHex("06 10 02 01 00 06")).createBody(), BufferTooSmallException);
    // 31 body bytes are too few for the secure wrapper body.
    EXPECT_THROW(KnxNetIpFrame(SecureWrapper, Bytes(31, 0)).createBody(), BufferTooSmallException);
}

// 517 in the expected log text is 0x0205, the value ConnectRequest carries here. Exactly one
// warning line must be logged for it.
TEST(KnxNetIpFrame, UnsupportedServiceTypeGivesAPlainBodyAndAWarning) {
    talvo::test::LogCapture log("vormek.frame.knxnetip.Frame");
    const KnxNetIpFrame connect(ConnectRequest, Bytes{1, 2, 3});
    const auto body = connect.createBody();
    EXPECT_EQ(typeid(*body), typeid(AbstractProtocolFrame));
    EXPECT_EQ(body->getBytes(), Bytes({1, 2, 3}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Unsupported service type 517");
    EXPECT_EQ(lines[0].priority, Poco::Message::PRIO_WARNING);

    // The plain fallback body is described only by the generic frame.data and frame.size keys.
    PropertyCollection properties;
    connect.toProperties(properties);
    std::vector<std::string> keys;
    properties.getKeys("body", keys);
    EXPECT_EQ(keys, std::vector<std::string>({"body.frame.data", "body.frame.size"}));
}

// Frame properties nest the header's under "header." and the body's under "body.". The body keys
// come from the class that createBody picked, here Hpai.
TEST(KnxNetIpFrame, DescribesHeaderAndBody) {
    const KnxNetIpFrame frame(DescriptionRequest, endpoint());
    PropertyCollection properties;
    frame.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.protocol"), "knxnetip");
    EXPECT_EQ(properties.getStringProperty("frame.name"), "KnxNetIpFrame");
    EXPECT_EQ(properties.getProperty("frame.size").extract<unsigned int>(), 14u);
    EXPECT_EQ(properties.getStringProperty("header.frame.name"), "KnxNetIpHeader");
    EXPECT_EQ(properties.getProperty("header.service_type_id").extract<unsigned short>(), 0x0203);
    EXPECT_EQ(properties.getStringProperty("body.frame.name"), "Hpai");
    EXPECT_EQ(properties.getProperty("body.ip_address").extract<unsigned int>(), 0xC0A8010Au);
    EXPECT_EQ(properties.getProperty("body.port_number").extract<unsigned short>(), 3671);

    // With no body bytes, the search request's HPAI cannot be built, so the body is reported as
    // "---" while the header is still described.
    PropertyCollection shortSearch;
    KnxNetIpFrame(fromHex("06 10 02 01 00 06")).toProperties(shortSearch);
    EXPECT_EQ(shortSearch.getStringProperty("body"), "---");
    EXPECT_EQ(shortSearch.getProperty("header.total_length").extract<unsigned short>(), 6);

    // Two bytes cannot hold a header, yet toProperties still reports frame.size as 2 and marks
    // both parts "---".
    PropertyCollection garbage;
    KnxNetIpFrame(fromHex("03 01")).toProperties(garbage);
    EXPECT_EQ(garbage.getStringProperty("header"), "---");
    EXPECT_EQ(garbage.getStringProperty("body"), "---");
    EXPECT_EQ(garbage.getProperty("frame.size").extract<unsigned int>(), 2u);
}
