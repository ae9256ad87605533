// The KNXnet/IP search bodies and description blocks: knxd's search and description responses,
// the friendly-name field, the supported-services block and the tunnelling feature names.
#include "knx/KnxNetIpFrames.h"
#include "knx/TunnelingFeatureText.h"
#include "support/KnxNetIpFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek::knx;
using talvo::test::toHex;
using talvo::test::fromHex;
using talvo::test::knxdAnswer;
using Families = std::vector<SupportedServicesDIB::ServiceFamilyVersion>;

namespace {

// knxd's device information block (54 bytes) as captured, with a replaceable length byte.
std::string deviceInformationHex(const std::string& lengthByte = "36")
{
    return lengthByte + "01020000010000010203040506e000170c866d0fb651c4" "74616c766f2d74657374"
        + std::string(40, '0');
}

}  // namespace

TEST(KnxdDescription, SearchResponseGivesEndpointDeviceInformationAndFamilies)
{
    SearchResponseFrame frame;
    frame.decode(knxdAnswer("search_response"));
    // ASSERT stops the test here, so the getters below are not run on a frame that failed to read.
    ASSERT_TRUE(frame.isValid());

    const SearchResponseBody& body = frame.getBody();
    EXPECT_EQ(body.getControlEndpoint().getIpAddress().toString(), "10.201.0.2");
    EXPECT_EQ(body.getControlEndpoint().getPort(), 3671);

    const DeviceInformationDIB& info = body.getDeviceInformation();
    EXPECT_EQ(info.getMedium(), 0x02);
    EXPECT_EQ(info.getDeviceStatus(), 0x00);
    EXPECT_EQ(info.getIndividualAddress(), 0x0001);
    EXPECT_EQ(info.getProjectInstallationId(), 0x0000);
    EXPECT_EQ(toHex(info.getSerialNumber().toVector()), "010203040506");
    EXPECT_EQ(info.getMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(toHex(info.getMacAddress().toVector()), "866d0fb651c4");
    EXPECT_EQ(info.getFriendlyName(), "talvo-test");

    EXPECT_EQ(body.getSupportedServices().getServiceFamilies(), (Families{{0x02, 1}, {0x04, 1}, {0x05, 1}}));
    // No further blocks follow the supported-services block in this fixture.
    EXPECT_TRUE(body.getDibData().empty());
}

TEST(KnxdDescription, DescriptionResponseBlocksReadWithTheSameFormatters)
{
    const auto bytes = knxdAnswer("description_response");
    // A description response has no HPAI, so its blocks start right after the six-byte header.
    // They are the 54-byte device block and a 10-byte services block: a two-byte head plus four
    // two-byte families.
    ASSERT_EQ(bytes.size(), 6u + 54u + 10u);
    std::vector<unsigned char> deviceBlock(bytes.begin() + 6, bytes.begin() + 60);
    std::vector<unsigned char> servicesBlock(bytes.begin() + 60, bytes.end());

    DeviceInformationDIB info;
    // decode returns the number of bytes it consumed, so each block is read from its own slice.
    EXPECT_EQ(info.decode(deviceBlock), 54);
    EXPECT_TRUE(info.isValid());
    EXPECT_EQ(info.getFriendlyName(), "talvo-test");
    EXPECT_EQ(info.getIndividualAddress(), 0x0001);

    SupportedServicesDIB services;
    EXPECT_EQ(services.decode(servicesBlock), 10);
    EXPECT_TRUE(services.isValid());
    EXPECT_EQ(services.getServiceFamilies(), (Families{{0x02, 1}, {0x03, 1}, {0x04, 1}, {0x05, 1}}));
}

TEST(KnxNetIpDescription, DeviceInformationIsAlwaysFiftyFourBytes)
{
    // A length byte of 0x20 changes nothing: the services block still starts at body offset 62
    // and the further blocks follow it.
    SearchResponseFrame frame;
    // Total length 0x4e = 78 = 6 header + 8 HPAI + 54 device block + 6 services block + 4 trailing
    // bytes, while the device block states only 0x20.
    frame.decode(fromHex("06100202004e" "08010ac900020e57" + deviceInformationHex("20") + "060202010401" "040a0bcd"));
    // The stated length is reported as read, but 54 bytes were consumed all the same.
    EXPECT_EQ(frame.getBody().getDeviceInformation().getStructureLength(), 0x20);
    EXPECT_EQ(frame.getBody().getDeviceInformation().getFriendlyName(), "talvo-test");
    EXPECT_EQ(frame.getBody().getSupportedServices().getServiceFamilies(), (Families{{0x02, 1}, {0x04, 1}}));
    EXPECT_EQ(toHex(frame.getBody().getDibData()), "040a0bcd");
    EXPECT_TRUE(frame.isValid());
}

TEST(KnxNetIpDescription, FriendlyNameField)
{
    DeviceInformationDIB info;
    const std::string thirty(30, 'N');
    // The first 48 hex digits are the 24 bytes before the name. The 30 'N' bytes then fill the
    // name field exactly, which makes 54 bytes.
    std::vector<unsigned char> bytes = fromHex(deviceInformationHex().substr(0, 48));
    bytes.insert(bytes.end(), thirty.begin(), thirty.end());
    info.decode(bytes);
    EXPECT_EQ(info.getFriendlyName(), thirty);

    std::vector<unsigned char> written;
    EXPECT_EQ(info.encode(written), 54);
    // On encode, only 29 of the 30 characters are kept, at offsets 24 to 52, and a zero byte is
    // written at offset 53.
    EXPECT_EQ(std::string(written.begin() + 24, written.begin() + 53), std::string(29, 'N'));
    EXPECT_EQ(written[53], 0);

    DeviceInformationDIB shortName;
    // A short name is padded with zeros to the full 30 bytes. `written` is reused, and its size
    // stays 54, so encode replaces the vector's content instead of appending to it.
    shortName.setFriendlyNameBytes("knxd1");
    shortName.encode(written);
    ASSERT_EQ(written.size(), 54u);
    EXPECT_EQ(toHex({written.begin() + 24, written.end()}), "6b6e786431" + std::string(50, '0'));

    DeviceInformationDIB latin1;
    // setFriendlyNameBytes takes raw bytes, and getFriendlyName returns them as UTF-8 read from
    // Latin-1: the byte 0xFC comes back as C3 BC.
    latin1.setFriendlyNameBytes("\x4D\xFC\x6C\x6C\x65\x72");
    EXPECT_EQ(latin1.getFriendlyName(), "M\xC3\xBCller");
}

TEST(KnxNetIpDescription, BlockAfterDeviceInformationStartsAtItsEnd)
{
    SearchResponseFrame frame;
    frame.getBody().getDeviceInformation().setFriendlyNameBytes("knxd1");
    frame.getBody().getSupportedServices().setServiceFamilies({{0x02, 1}, {0x04, 2}});
    std::vector<unsigned char> bytes;
    frame.encode(bytes);
    // 6 + 8 + 54 + 6 = 74 = 0x4a, the total length expected in the header.
    ASSERT_EQ(bytes.size(), 6u + 8u + 54u + 6u);
    EXPECT_EQ(toHex({bytes.begin(), bytes.begin() + 6}), "06100202004a");
    // At offsets 14 and 15, right after the eight-byte HPAI, come the device block's length 0x36 =
    // 54 and its type 1.
    EXPECT_EQ(toHex({bytes.begin() + 14, bytes.begin() + 16}), "3601");
    // The services block starts at 68 = 6 + 8 + 54, wherever the device block's stated length
    // would have put it.
    EXPECT_EQ(toHex({bytes.begin() + 68, bytes.end()}), "060202010402");
}

TEST(SupportedServicesDIB, ReadsAsManyFamiliesAsTheLengthPromises)
{
    struct Case {
        const char* hex;
        Families families;
        bool valid;
    };
    // decode returns 2 + 2 bytes per family read, for example 8 = 2 + 3 * 2 in the first case. A
    // wrong type code still reads its families. An odd length of 7 reads (7 - 2) / 2 = 2 families.
    const Case cases[] = {
        {"0802020103010401", {{0x02, 1}, {0x03, 1}, {0x04, 1}}, true},
        {"0601020103010401", {{0x02, 1}, {0x03, 1}}, false},  // wrong type code
        {"0702020103010401", {{0x02, 1}, {0x03, 1}}, false},  // odd length
        {"0202", {}, true},
        {"0102", {}, false},
        // A length of 0 promises no family and must not read on to the end of the data.
        {"000202010301", {}, false},
    };
    for (const Case& c : cases) {
        SupportedServicesDIB block;
        EXPECT_EQ(block.decode(fromHex(c.hex)), static_cast<int>(2 + 2 * c.families.size())) << c.hex;
        EXPECT_EQ(block.getServiceFamilies(), c.families) << c.hex;
        EXPECT_EQ(block.isValid(), c.valid) << c.hex;
    }
    // Length 8 promises three families but only one follows, so the read throws instead of
    // stopping short.
    EXPECT_THROW(SupportedServicesDIB().decode(fromHex("08020201")), Poco::Exception);
}

TEST(SupportedServicesDIB, EncodedBlockStatesItsOwnLength)
{
    SupportedServicesDIB block;
    block.setServiceFamilies({{0x02, 1}, {0x04, 1}});
    std::vector<unsigned char> bytes;
    // The length is computed from the families: 2 + 2 * 2 = 6.
    EXPECT_EQ(block.encode(bytes), 6);
    EXPECT_EQ(toHex(bytes), "060202010401");
    EXPECT_TRUE(block.isValid());
}

TEST(KnxNetIpDescription, SearchResponseWithAZeroLengthServicesBlockIsRefused)
{
    SearchResponseFrame frame;
    // Total 0x51 = 81 = 6 + 8 + 54 + 13. The 13-byte services block states length 0, so none of
    // its bytes are read as families.
    frame.decode(fromHex("061002020051" "08010ac900020e57" + deviceInformationHex() + "00020201040105010000000000"));
    EXPECT_TRUE(frame.getBody().getSupportedServices().getServiceFamilies().empty());
    EXPECT_FALSE(frame.isValid());
}

TEST(KnxNetIpDescription, SearchRequestAndWrongServiceTypes)
{
    SearchRequestFrame request;
    std::vector<unsigned char> bytes;
    request.encode(bytes);
    // A new request encodes total length 0x0e = 14: the header plus an eight-byte UDP HPAI with
    // zero address and port.
    EXPECT_EQ(toHex(bytes), "06100201000e0801000000000000");

    SearchResponseFrame frame;
    bool accepted = false;
    // A throw and an invalid result both count as a refusal. The description response has another
    // service type and no leading HPAI.
    try {
        frame.decode(knxdAnswer("description_response"));
        accepted = frame.isValid();
    } catch (const Poco::Exception&) {
    }
    EXPECT_FALSE(accepted);
}

TEST(TunnelingFeatureText, NamesEveryFeatureAndUnknownOtherwise)
{
    const char* names[] = {"Unknown", "SuppEmiType", "DevDesc", "ConnState", "ManCode", "EmiType",
                           "InterfaceIndividualAddress", "MaxApduLength", "EnableFeatureInfo", "Unknown"};
    // Identifiers 1 to 8 have names, while 0 and 9 fall back to Unknown.
    for (unsigned char id = 0; id <= 9; ++id)
        EXPECT_EQ(getTunnelingFeatureText(id), names[id]) << int(id);
    EXPECT_EQ(getTunnelingFeatureText(0xFF), "Unknown");
}
