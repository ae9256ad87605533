// KNXnet/IP bodies: description and extended search responses walked by their blocks, the
// extended search request, tunnelling-feature bodies and the secure bodies.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/SecureBodies.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;
using talvo::test::fromHex;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// This is a 54-byte block stating length 54 and type 1, the size the description response requires
// for its device information DIB.
Bytes deviceInformationDib() {
    Bytes dib(54, 0);
    dib[0] = 54;
    dib[1] = 1;
    return dib;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The HPAI states length 8 and host protocol code 1. The extended search bodies expect it before
// their DIBs.
const Bytes hpaiBytes = fromHex("08 01 C0 A8 01 0A 0E 57");

}  // namespace

TEST(DescriptionResponseBody, WalksItsBlocks) {
    // The families DIB states 10 bytes: length, type and four 2-byte families, since (10 - 2) / 2
    // = 4.
    const Bytes families = fromHex("0A 02 02 01 03 01 04 01 05 01");
    Bytes bytes = concat({deviceInformationDib(), families});
    DescriptionResponseBody body(bytes.data(), bytes.size(), true);
    // The device DIB's data is the body's own first byte, so the body reads in place.
    EXPECT_EQ(body.getDeviceInformationDib().getData(), bytes.data());
    EXPECT_EQ(body.getSupportedServicesDib().getServiceFamilies().size(), 4u);
    EXPECT_FALSE(body.hasOtherDibs());
    EXPECT_EQ(body.getOtherDibs().getSize(), 0u);

    const Bytes ipConfig = fromHex("04 03 00 00");
    Bytes more = concat({bytes, ipConfig});
    const DescriptionResponseBody longer(more.data(), more.size(), true);
    EXPECT_TRUE(longer.hasOtherDibs());
    EXPECT_EQ(longer.getOtherDibs().getBytes(), ipConfig);
    // Other DIBs start after 54 + 10 = 64 bytes.
    EXPECT_EQ(longer.getOtherDibs().getData(), more.data() + 64);

    Bytes cut(deviceInformationDib());
    const DescriptionResponseBody truncated(cut.data(), cut.size(), true);
    // With only the device DIB present, reaching the next block runs out of bounds.
    EXPECT_THROW(truncated.hasOtherDibs(), OutOfBoundsException);
    EXPECT_THROW(truncated.getSupportedServicesDib(), OutOfBoundsException);
    // A DIB stating 8 bytes is too small for the 54-byte device information DIB.
    Bytes small = fromHex("08 01 00 00 00 00 00 00");
    EXPECT_THROW(DescriptionResponseBody(small.data(), small.size(), true).getDeviceInformationDib(),
                 BufferTooSmallException);
}

TEST(DescriptionResponseBody, TypedFromAFrameBody) {
    const KnxNetIpFrame frame(DescriptionResponse, concat({deviceInformationDib(), fromHex("04 02 02 01")}));
    const DescriptionResponseBody body(frame.getBody());
    // The body starts 6 bytes into the frame's data, right after the IP header. "04 02 02 01" is
    // one family, with id 2.
    EXPECT_EQ(body.getData(), frame.getData() + 6);
    EXPECT_EQ(body.getSupportedServicesDib().getServiceFamilies().at(0).getId(), 2);
}

TEST(ExtendedSearchResponseBody, FindsBlocksAsOwningCopies) {
    // After length 8, type 7 and the two bytes 00 F8, the last four bytes form one slot: address
    // 0x1101 and status 0x0005.
    const Bytes tunnelling = fromHex("08 07 00 F8 11 01 00 05");
    std::optional<TunnellingInformationDIB> found;
    {
        Bytes bytes = concat({hpaiBytes, deviceInformationDib(), tunnelling});
        const ExtendedSearchResponseBody body(bytes.data(), bytes.size(), true);
        EXPECT_EQ(body.getDibs().size(), 2u);
        EXPECT_EQ(body.getDibs()[1].getBytes(), tunnelling);
        EXPECT_FALSE(body.findExtendedDeviceInformationDib().has_value());
        EXPECT_FALSE(body.findSecureServicesDib().has_value());
        EXPECT_TRUE(body.findDeviceInformationDib().has_value());
        found = body.findTunnellingInformationDib();
        // Zeroing the source before it is destroyed shows that the found DIB still reads its slot
        // from its own copy.
        bytes.assign(bytes.size(), 0);
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isOwning());
    const auto slots = found->getTunnellingSlots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].getIndividualAddress(), 0x1101);
    EXPECT_EQ(slots[0].getStatus(), 5);
}

TEST(ExtendedSearchResponseBody, MalformedWalksAreRefused) {
    // An overrun DIB states 0x14 = 20 bytes with 10 present. A short HPAI states 6 of the needed
    // 8. A zero DIB length is refused as too small rather than read as an empty block. The last
    // case has four HPAI bytes that state 8.
    struct Case {
        Bytes bytes;
        bool outOfBounds;  // otherwise too small
    };
    Bytes overrun = concat({hpaiBytes, fromHex("14 07 00 F8 11 01 00 05 00 00")});
    Bytes shortHpai = concat({fromHex("06 01 C0 A8 01 0A"), fromHex("02 07")});
    Bytes zeroLength = concat({hpaiBytes, fromHex("00 07")});
    Bytes hpaiOverrun = fromHex("08 01 C0 A8");
    Case cases[] = {{overrun, true}, {shortHpai, false}, {zeroLength, false}, {hpaiOverrun, true}};
    for (Case& c : cases) {
        const ExtendedSearchResponseBody body(c.bytes.data(), c.bytes.size(), true);
        if (c.outOfBounds) {
            EXPECT_THROW(body.getDibs(), OutOfBoundsException);
            EXPECT_THROW(body.findTunnellingInformationDib(), OutOfBoundsException);
        } else {
            EXPECT_THROW(body.getDibs(), BufferTooSmallException);
        }
    }
    // A device information DIB stating only 4 bytes is too small for its type.
    Bytes shortDevice = concat({hpaiBytes, fromHex("04 01 00 00")});
    EXPECT_THROW(ExtendedSearchResponseBody(shortDevice.data(), shortDevice.size(), true).findDeviceInformationDib(),
                 BufferTooSmallException);
}

TEST(ExtendedSearchRequestBody, HpaiFollowedBySrps) {
    Bytes hpai = hpaiBytes;
    ExtendedSearchRequestBody body(Hpai(hpai.data(), hpai.size(), true));
    // A RequestSRP encodes as a length, type 04 and its value bytes: {6, 7} gives 04 04 06 07, and
    // {1} gives 03 04 01.
    body.setSrps({RequestSRP({6, 7})});
    EXPECT_EQ(body.getBytes(), fromHex("08 01 C0 A8 01 0A 0E 57 04 04 06 07"));
    EXPECT_TRUE(body.isOwning());

    body.setSrps({RequestSRP({1})});
    EXPECT_EQ(body.getBytes(), fromHex("08 01 C0 A8 01 0A 0E 57 03 04 01 07"));

    const KnxNetIpFrame frame(SearchRequestExtended, body);
    // The frame header carries service type 0x020B and total length 0x12 = 18, which is 6 header
    // bytes plus the body's 12.
    EXPECT_EQ(frame.getBytes(), fromHex("06 10 02 0B 00 12 08 01 C0 A8 01 0A 0E 57 03 04 01 07"));
    // createBody picks the body class from the frame's service type.
    EXPECT_NE(dynamic_cast<ExtendedSearchRequestBody*>(frame.createBody().get()), nullptr);

    Bytes broken = fromHex("06 01 00 00 00 00");
    // An HPAI stating 6 bytes is below its minimum of 8, so setSrps throws when it is called.
    EXPECT_THROW(ExtendedSearchRequestBody(broken.data(), broken.size(), false).setSrps({SRP()}),
                 BufferTooSmallException);
}

TEST(TunnelingFeatureBody, BuildAndRead) {
    TunnelingFeatureBody body;
    // A default body is 6 bytes: a 4-byte connection header stating length 4, then feature id 0
    // and return code 0, with no value.
    EXPECT_EQ(body.getBytes(), fromHex("04 00 00 00 00 00"));
    EXPECT_EQ(body.getFeatureId(), 0);
    EXPECT_TRUE(body.getFeatureValue().empty());
    body.setFeatureId(3);
    body.setFeatureValue({1, 2});
    // Setting a two-byte value grows the body to 4 + 2 + 2 = 8 bytes.
    EXPECT_EQ(body.getSize(), 8u);
    EXPECT_EQ(body.getFeatureValue(), Bytes({1, 2}));
    body.getConnectionHeader().setCommunicationChannelId(0x11);
    body.getConnectionHeader().setSequenceCounter(0x22);
    EXPECT_EQ(body.getBytes(), fromHex("04 11 22 00 03 00 01 02"));
    body.setFeatureValue({});
    EXPECT_EQ(body.getSize(), 8u);

    // A size given at construction sets both the byte count and the capacity. Size 0 is refused.
    const TunnelingFeatureBody sized(7);
    EXPECT_EQ(sized.getBytes(), fromHex("04 00 00 00 00 00 00"));
    EXPECT_EQ(sized.getCapacity(), 7u);
    EXPECT_THROW(TunnelingFeatureBody(std::size_t{0}), OutOfBoundsException);

    Bytes five = fromHex("04 01 02 00 05");
    // The feature id at offset 4 fits in five bytes, but the return code at offset 5 and the value
    // do not. A connection header stating length 2 is too small.
    const TunnelingFeatureBody shortBody(five.data(), five.size(), true);
    EXPECT_EQ(shortBody.getFeatureId(), 5);
    EXPECT_THROW(shortBody.getReturnCode(), OutOfBoundsException);
    EXPECT_THROW(shortBody.getFeatureValue(), OutOfBoundsException);
    Bytes badHeader = fromHex("02 01 02 00 05");
    EXPECT_THROW(TunnelingFeatureBody(badHeader.data(), badHeader.size(), true).getConnectionHeader(),
                 BufferTooSmallException);
}

TEST(TunnelingFeatureBody, ResponseThroughAFrame) {
    // A total of 0x0D = 13 bytes: 6 header, 4 connection header (channel 1, sequence 5), feature
    // 3, return code 0 and a one-byte value.
    const KnxNetIpFrame frame(fromHex("06 10 04 23 00 0D 04 01 05 00 03 00 01"));
    ASSERT_TRUE(frame.isValid());
    TunnelingFeatureBody body;
    body.assign(frame.getBody());
    EXPECT_EQ(body.getConnectionHeader().getCommunicationChannelId(), 1);
    EXPECT_EQ(body.getConnectionHeader().getSequenceCounter(), 5);
    EXPECT_EQ(body.getFeatureId(), 3);
    EXPECT_EQ(body.getReturnCode(), 0);
    EXPECT_EQ(body.getFeatureValue(), Bytes({1}));
}

TEST(SecureBodies, MinimumSizes) {
    // The minimum sizes are wrapper 32, authenticate 18, status 2 and timer 30. Each is tested at
    // one byte below its minimum.
    Bytes bytes(32, 0);
    EXPECT_THROW(SecureWrapperBody(bytes.data(), 31, true), BufferTooSmallException);
    EXPECT_NO_THROW(SecureWrapperBody(bytes.data(), 32, true));
    EXPECT_THROW(SessionAuthenticateBody(bytes.data(), 17, true), BufferTooSmallException);
    EXPECT_NO_THROW(SessionAuthenticateBody(bytes.data(), 18, true));
    EXPECT_THROW(SessionStatusBody(bytes.data(), 1, true), BufferTooSmallException);
    EXPECT_NO_THROW(SessionStatusBody(bytes.data(), 2, true));
    EXPECT_THROW(TimerNotifyBody(bytes.data(), 29, true), BufferTooSmallException);
    EXPECT_NO_THROW(TimerNotifyBody(bytes.data(), 30, true));
}

TEST(SecureBodies, SecureWrapperDescription) {
    // The layout is a 2-byte session id, a 6-byte sequence, a 6-byte serial, a 2-byte tag, the
    // encapsulated frame, and a final 16-byte code. With 40 bytes the frame spans offsets 16 to
    // 24. The sequence 00 00 00 00 01 02 gives 258, and the tag 12 34 gives 4660.
    Bytes bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    bytes[0] = 0x00;
    bytes[1] = 0x01;
    const Bytes sequence = fromHex("00 00 00 00 01 02");
    std::copy(sequence.begin(), sequence.end(), bytes.begin() + 2);
    bytes[14] = 0x12;
    bytes[15] = 0x34;
    SecureWrapperBody body(bytes.data(), bytes.size(), true);
    PropertyCollection properties;
    body.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "SecureWrapperBody");
    EXPECT_EQ(properties.getProperty("secure_session_identifier").extract<unsigned short>(), 1);
    EXPECT_EQ(properties.getProperty("sequence_information").extract<unsigned long long>(), 258ull);
    EXPECT_EQ(properties.getProperty("serial_number").extract<Bytes>(), Bytes(bytes.begin() + 8, bytes.begin() + 14));
    EXPECT_EQ(properties.getProperty("message_tag").extract<unsigned short>(), 4660);
    EXPECT_EQ(properties.getProperty("encapsulated_frame").extract<Bytes>(), Bytes(bytes.begin() + 16, bytes.begin() + 24));
    EXPECT_EQ(properties.getProperty("message_authentication_code").extract<Bytes>(), Bytes(bytes.begin() + 24, bytes.end()));

    // init clears the session id and tag bytes but leaves the sequence's last byte at 2.
    body.init();
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[14], 0);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(bytes[7], 2);

    // 2 + 6 + 6 + 2 + 16 = 32 leaves no encapsulated bytes. Six FF sequence bytes give 2^48 - 1 =
    // 281474976710655.
    Bytes minimal(32, 0xFF);
    PropertyCollection empty;
    SecureWrapperBody(minimal.data(), minimal.size(), true).toProperties(empty);
    EXPECT_TRUE(empty.getProperty("encapsulated_frame").extract<Bytes>().empty());
    EXPECT_EQ(empty.getProperty("sequence_information").extract<unsigned long long>(), 281474976710655ull);
    EXPECT_EQ(empty.getProperty("message_authentication_code").extract<Bytes>(), Bytes(16, 0xFF));
}

TEST(SecureBodies, OtherDescriptions) {
    Bytes bytes(30);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);

    PropertyCollection authenticate;
    SessionAuthenticateBody(bytes.data(), 20, true).toProperties(authenticate);
    // user_id is read at offset 1, giving 2. The code takes the 16 bytes at offsets 2 to 18.
    // frame.size reports all 20 bytes given, not the minimum of 18.
    EXPECT_EQ(authenticate.getProperty("user_id").extract<unsigned char>(), 2);
    EXPECT_EQ(authenticate.getProperty("message_authentication_code").extract<Bytes>(),
              Bytes(bytes.begin() + 2, bytes.begin() + 18));
    EXPECT_EQ(authenticate.getProperty("frame.size").extract<unsigned int>(), 20u);

    PropertyCollection status;
    SessionStatusBody(bytes.data(), 2, true).toProperties(status);
    // The status is byte 0, which holds 1. The whole collection has five keys.
    EXPECT_EQ(status.getProperty("status").extract<unsigned char>(), 1);
    std::vector<std::string> keys;
    status.getKeys(keys);
    EXPECT_EQ(keys.size(), 5u);

    PropertyCollection timer;
    TimerNotifyBody(bytes.data(), 30, true).toProperties(timer);
    // The timer value is the first six bytes, 01 to 06. The serial takes offsets 6 to 12, the tag
    // the next two bytes 0D 0E, and the code offsets 14 to 30.
    EXPECT_EQ(timer.getProperty("timer_value").extract<unsigned long long>(), 0x010203040506ull);
    EXPECT_EQ(timer.getProperty("serial_number").extract<Bytes>(), Bytes(bytes.begin() + 6, bytes.begin() + 12));
    EXPECT_EQ(timer.getProperty("message_tag").extract<unsigned short>(), 0x0D0E);
    EXPECT_EQ(timer.getProperty("message_authentication_code").extract<Bytes>(), Bytes(bytes.begin() + 14, bytes.end()));
}

TEST(KnxNetIpBodies, PlainBodiesDescribeOnlyTheirBytes) {
    PropertyCollection properties;
    // The frame describes its body only as raw data and size under body., without walking the
    // DIBs.
    KnxNetIpFrame(DescriptionResponse, concat({deviceInformationDib(), fromHex("02 02")})).toProperties(properties);
    std::vector<std::string> keys;
    properties.getKeys("body", keys);
    EXPECT_EQ(keys, std::vector<std::string>({"body.frame.data", "body.frame.size"}));
}
