// tshark as an independent decoder: every KNXnet/IP datagram that the frame classes build is
// dissected by tshark, which must agree with our fields and find nothing malformed.
#include "FrameTestSupport.h"

#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SRP.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;
using talvo::test::fromHex;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// The client endpoint shared by the frames that are dissected; port 50000 is written big-endian
// like every HPAI field.
Hpai clientEndpoint() {
    Hpai hpai;
    hpai.setHostProtocolCode(HostProtocolIpv4Udp);
    hpai.setIpAddress(0x0AC90002);  // 10.201.0.2
    hpai.setPort(50000);
    return hpai;
}

// Fills a feature body. Callers pass an empty value for a Get and a non-empty one for a Set.
TunnelingFeatureBody featureBody(unsigned char channel, unsigned char sequence, unsigned char feature,
                                 const Bytes& value) {
    TunnelingFeatureBody body;
    body.getConnectionHeader().setCommunicationChannelId(channel);
    body.getConnectionHeader().setSequenceCounter(sequence);
    body.setFeatureId(feature);
    body.setFeatureValue(value);
    return body;
}

// Six frames covering four body kinds: HPAI, extended search with one request SRP, feature Get and
// feature Set. One uses channel 7 and sequence 255 to reach the byte's top value.
std::vector<KnxNetIpFrame> builtFrames() {
    ExtendedSearchRequestBody extended(clientEndpoint());
    extended.setSrps({RequestSRP({SecuredServiceFamilies, TunnellingInfo})});
    return {
        KnxNetIpFrame(SearchRequest, clientEndpoint()),
        KnxNetIpFrame(DescriptionRequest, clientEndpoint()),
        KnxNetIpFrame(SearchRequestExtended, extended),
        KnxNetIpFrame(TunnelingFeatureGet, featureBody(1, 0, 5, {})),
        KnxNetIpFrame(TunnelingFeatureSet, featureBody(1, 1, 5, {3})),
        KnxNetIpFrame(TunnelingFeatureGet, featureBody(7, 255, 1, {})),
    };
}

// Base 0 lets stoul read both decimal and 0x-prefixed hex output. A leading 0 would be read as
// octal, and an empty field throws std::invalid_argument.
unsigned long parseNumber(const std::string& text) {
    return std::stoul(text, nullptr, 0);
}

// tshark's fields for the datagram; fails the test when tshark finds it malformed or in error.
std::map<std::string, std::string> dissect(const Bytes& datagram, std::vector<std::string> fields) {
    // knxip.error is requested along with the caller's fields, so every dissection checks it.
    // map::at throws std::out_of_range for any key absent from the result, _ws.malformed included.
    fields.push_back("knxip.error");
    auto values = talvo::test::tsharkFields(datagram, fields);
    EXPECT_EQ(values.at("_ws.malformed"), "") << talvo::test::toHex(datagram);
    EXPECT_EQ(values.at("knxip.error"), "") << talvo::test::toHex(datagram);
    return values;
}

}  // namespace

// A fatal assertion in SetUp skips the test body, so a machine without tshark or text2pcap fails
// the tests here instead of inside the dissection.
class KnxNetIpPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(talvo::test::hasProgram("tshark")) << "tshark is needed as the independent decoder";
        ASSERT_TRUE(talvo::test::hasProgram("text2pcap"));
    }
};

TEST_F(KnxNetIpPeer, HeadersAgreeAndNothingIsMalformed) {
    for (const KnxNetIpFrame& frame : builtFrames()) {
        // Tags any failure in the loop with the frame's hex, since six frames share one test.
        SCOPED_TRACE(talvo::test::toHex(frame.getBytes()));
        ASSERT_TRUE(frame.isValid());
        PropertyCollection ours;
        frame.toProperties(ours);
        const auto fields = dissect(frame.getBytes(),
                                    {"knxip.headerlength", "knxip.version", "knxip.service", "knxip.totallength"});
        // Each header field tshark reads must equal the one in our properties.
        EXPECT_EQ(parseNumber(fields.at("knxip.headerlength")),
                  ours.getProperty("header.header_length").extract<unsigned char>());
        EXPECT_EQ(parseNumber(fields.at("knxip.version")),
                  ours.getProperty("header.protocol_version").extract<unsigned char>());
        EXPECT_EQ(parseNumber(fields.at("knxip.service")),
                  ours.getProperty("header.service_type_id").extract<unsigned short>());
        EXPECT_EQ(parseNumber(fields.at("knxip.totallength")),
                  ours.getProperty("header.total_length").extract<unsigned short>());
        // The total length must also match the real byte count, not just our own header.
        EXPECT_EQ(parseNumber(fields.at("knxip.totallength")), frame.getSize());
    }
}

TEST_F(KnxNetIpPeer, EndpointsAgree) {
    // Both services carry a lone HPAI body, so the same body.* keys apply to each.
    for (unsigned short service : {SearchRequest, DescriptionRequest}) {
        const KnxNetIpFrame frame(service, clientEndpoint());
        PropertyCollection ours;
        frame.toProperties(ours);
        const auto fields =
            dissect(frame.getBytes(), {"knxip.struct.length", "knxip.hostprotocol", "knxip.ipaddr", "knxip.port"});
        EXPECT_EQ(parseNumber(fields.at("knxip.struct.length")),
                  ours.getProperty("body.structure_length").extract<unsigned char>());
        EXPECT_EQ(parseNumber(fields.at("knxip.hostprotocol")),
                  ours.getProperty("body.host_protocol_code").extract<unsigned char>());
        // tshark prints the address as a dotted quad, so our 32-bit value is split high byte first
        // to compare as text.
        const unsigned int ip = ours.getProperty("body.ip_address").extract<unsigned int>();
        EXPECT_EQ(fields.at("knxip.ipaddr"),
                  fmt::format("{}.{}.{}.{}", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF));
        EXPECT_EQ(parseNumber(fields.at("knxip.port")), ours.getProperty("body.port_number").extract<unsigned short>());
    }
}

TEST_F(KnxNetIpPeer, ExtendedSearchParametersAgree) {
    ExtendedSearchRequestBody body(clientEndpoint());
    const RequestSRP srp({SecuredServiceFamilies, TunnellingInfo});
    body.setSrps({srp});
    PropertyCollection ours;
    srp.toProperties(ours);
    const auto fields = dissect(KnxNetIpFrame(SearchRequestExtended, body).getBytes(),
                                {"knxip.struct.length", "knxip.srp.type", "knxip.data"});
    // tshark joins repeated fields with commas. The first structure length is the HPAI's 8 and the
    // second is the SRP's, so both are compared as one string.
    EXPECT_EQ(fields.at("knxip.struct.length"),
              fmt::format("8,{}", ours.getProperty("structure_length").extract<unsigned char>()));
    EXPECT_EQ(parseNumber(fields.at("knxip.srp.type")), ours.getProperty("type_code").extract<unsigned char>());
    // The SRP's type list comes back from tshark as a hex string and is compared with ours in the
    // same form.
    EXPECT_EQ(fields.at("knxip.data"), talvo::test::toHex(ours.getProperty("type_data").extract<Bytes>()));
}

TEST_F(KnxNetIpPeer, TunnelingFeaturesAgree) {
    for (const Bytes& value : {Bytes{}, Bytes{1}, Bytes{0x12, 0x34}}) {
        const TunnelingFeatureBody body = featureBody(3, 9, 5, value);
        // An empty value selects a Get and a non-empty one a Set, so the loop covers values of
        // zero, one and two bytes.
        const KnxNetIpFrame frame(value.empty() ? TunnelingFeatureGet : TunnelingFeatureSet, body);
        const auto fields = dissect(frame.getBytes(), {"knxip.struct.length", "knxip.channel", "knxip.seqctr",
                                                       "knxip.tunnel.feature", "knxip.data"});
        // Copies the connection header so its getters can be compared with tshark's channel and
        // sequence fields.
        const ConnectionHeader header = body.getConnectionHeader();
        EXPECT_EQ(parseNumber(fields.at("knxip.struct.length")), header.getStructureLength());
        EXPECT_EQ(parseNumber(fields.at("knxip.channel")), header.getCommunicationChannelId());
        EXPECT_EQ(parseNumber(fields.at("knxip.seqctr")), header.getSequenceCounter());
        EXPECT_EQ(parseNumber(fields.at("knxip.tunnel.feature")), body.getFeatureId());
        EXPECT_EQ(fields.at("knxip.data"), talvo::test::toHex(body.getFeatureValue()));
    }
}
