// Answers of a real KNXnet/IP server (knxd, captured by tests/fixtures/frame/capture-knxd.py)
// validate and decode to the values it sent.
#include "FrameTestSupport.h"

#include "frame/FrameView.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/PlainBodies.h"
#include "frame/knxnetip/Structure.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;
using talvo::test::fromHex;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

KnxNetIpFrame fixture(const std::string& name) {
    return KnxNetIpFrame(talvo::test::readHexFixture(talvo::test::sourcePath("tests/fixtures/frame/" + name + ".hex")));
}

std::vector<std::pair<int, int>> familiesOf(const SupportedServicesDIB& dib) {
    std::vector<std::pair<int, int>> families;
    for (const ServiceFamily& family : dib.getServiceFamilies())
        families.emplace_back(family.getId(), family.getVersion());
    return families;
}

void expectTalvoTestServer(const DeviceInformationDIB& dib) {
    EXPECT_EQ(dib.getKnxMedium(), 0x02);  // TP1
    EXPECT_EQ(dib.getDeviceStatus(), 0);
    EXPECT_EQ(dib.getIndividualAddress(), 0x0001);  // knxd -e 0.0.1
    EXPECT_EQ(dib.getProjectInstallationId(), 0);
    EXPECT_EQ(dib.getRoutingMulticastAddress(), 0xE000170Cu);  // 224.0.23.12
    EXPECT_EQ(dib.getFriendlyName(), "talvo-test");          // knxd -n talvo-test
    EXPECT_EQ(dib.getMacAddress().size(), 6u);
}

}  // namespace

TEST(KnxdAnswers, SearchResponse) {
    const KnxNetIpFrame frame = fixture("knxd-search-response");
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(frame.getServiceType(), SearchResponse);
    // createBody must return the search-response class for this service type. The temporary it
    // returns lives until the end of the full expression, so the cast result is only compared with
    // null and never kept.
    EXPECT_NE(dynamic_cast<SearchResponseBody*>(frame.createBody().get()), nullptr);

    // A search response is laid out as an extended one: the control endpoint, then blocks.
    const ExtendedSearchResponseBody body(frame.getBody());
    // The control endpoint HPAI sits at offset 0 of the body, before any DIB.
    const Hpai control = viewAs<Hpai>(structureAt(body, 0));
    EXPECT_EQ(control.getHostProtocolCode(), 1);
    // Shifting out the last octet compares only the 10.201.0 network and leaves the host part of
    // the capturing machine free.
    EXPECT_EQ(control.getIpAddress() >> 8, 0x0AC900u);  // 10.201.0.x
    EXPECT_EQ(control.getPort(), 3671);
    // Exactly two DIBs follow the HPAI: device information and supported services. Both finders
    // below must succeed.
    ASSERT_EQ(body.getDibs().size(), 2u);
    const auto device = body.findDeviceInformationDib();
    ASSERT_TRUE(device);
    expectTalvoTestServer(*device);
    // The serial number is checked only here, not in the shared helper.
    EXPECT_EQ(device->getSerialNumber(), fromHex("01 02 03 04 05 06"));
    const auto families = body.findSupportedServicesDib();
    ASSERT_TRUE(families);
    // A search response lists families 2, 4 and 5. The description response below adds family 3,
    // so the two answers must not share this expectation.
    EXPECT_EQ(familiesOf(*families), (std::vector<std::pair<int, int>>{{2, 1}, {4, 1}, {5, 1}}));
}

TEST(KnxdAnswers, DescriptionResponse) {
    const KnxNetIpFrame frame = fixture("knxd-description-response");
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(frame.getServiceType(), DescriptionResponse);
    // Kept in a named variable so the owned body outlives the raw pointer taken from it on the
    // next line.
    const auto typed = frame.createBody();
    const auto* body = dynamic_cast<DescriptionResponseBody*>(typed.get());
    ASSERT_NE(body, nullptr);
    expectTalvoTestServer(body->getDeviceInformationDib());
    EXPECT_EQ(familiesOf(body->getSupportedServicesDib()),
              (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_FALSE(body->hasOtherDibs());

    PropertyCollection properties;
    frame.toProperties(properties);
    EXPECT_EQ(properties.getProperty("header.service_type_id").extract<unsigned short>(), 0x0204);
    // A total length of 0x46 = 70 is the 6-byte header plus the 64-byte body checked on the next
    // line.
    EXPECT_EQ(properties.getProperty("header.total_length").extract<unsigned short>(), 0x46);
    EXPECT_EQ(properties.getProperty("body.frame.size").extract<unsigned int>(), 64u);
}

TEST(KnxdAnswers, ConnectResponse) {
    const KnxNetIpFrame frame = fixture("knxd-connect-response");
    ASSERT_TRUE(frame.isValid());
    // No typed body is created for this response; the code below parses the body by offsets
    // instead.
    EXPECT_EQ(frame.getServiceType(), 0x0206);
    const AbstractProtocolFrame body = frame.getBody();
    EXPECT_EQ(body.getByte(0), 1);  // channel id
    EXPECT_EQ(body.getByte(1), 0);  // status: no error
    // The data endpoint HPAI starts at offset 2, after the channel id and status bytes.
    const Hpai data = viewAs<Hpai>(structureAt(body, 2));
    EXPECT_EQ(data.getPort(), 3671);
    // The CRD starts right after the HPAI, at offset 2 plus the HPAI's size. Its first byte 04
    // equals the four bytes compared.
    const Buffer crd = structureAt(body, 2 + data.getSize());
    EXPECT_EQ(crd.getBytes(), fromHex("04 04 00 02"));  // tunnel connection, address 0.0.2
    // Zero bytes left after channel, status, HPAI and CRD shows the response carries nothing else.
    EXPECT_EQ(body.getRemainingSize(2 + data.getSize() + crd.getSize()), 0u);
}
