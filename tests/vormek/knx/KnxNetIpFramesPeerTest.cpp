// tshark, an independent KNXnet/IP decoder, reads every request the connectors and the search
// encode (and a search response we build) without finding anything malformed.
#include "knx/KnxNetIpFrames.h"
#include "support/KnxNetIpRequests.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace vormek::knx;
using talvo::test::tsharkFields;

namespace {

// The service identifier and malformed marks tshark finds in a frame sent over a TCP stream.
std::string tsharkOverTcp(const std::vector<unsigned char>& frame)
{
    // Writes the frame as one text2pcap hex-dump line at offset 0000.
    std::string command = "printf '0000 ";
    for (unsigned char byte : frame)
        command += fmt::format("{:02x} ", byte);
    // -T 3671,3671 wraps the bytes in a TCP segment with both ports set to the KNXnet/IP port.
    // stderr is discarded, so only tshark's field output remains.
    command += "\\n' | text2pcap -q -T 3671,3671 - - 2>/dev/null"
               " | tshark -r - -T fields -e knxip.service -e _ws.malformed 2>/dev/null";
    const auto result = talvo::test::runCommand(command);
    // Only the first line is kept; it holds the service and the malformed mark, separated by a
    // tab.
    return result.output.substr(0, result.output.find('\n'));
}

}  // namespace

TEST(KnxNetIpFramesPeer, TsharkDecodesEveryRequestAsEncoded)
{
    // Without tshark, ASSERT stops the test at once instead of counting every request as a
    // mismatch.
    ASSERT_TRUE(talvo::test::hasProgram("tshark")) << "tshark is needed as the independent decoder";
    for (const auto& request : talvo::test::knxnetip::encodedRequests()) {
        const auto& bytes = request.encoded;
        if (request.overTcp) {
            // The expected line is the service type from bytes 2 and 3 in hex, a tab, and an empty
            // malformed field.
            EXPECT_EQ(tsharkOverTcp(bytes), fmt::format("0x{:02x}{:02x}\t", bytes[2], bytes[3])) << request.name;
            continue;
        }
        const auto fields = tsharkFields(bytes, {"knxip.service", "knxip.totallength", "knxip.version"});
        // _ws.malformed is read from the result even though it is not in the requested list.
        EXPECT_EQ(fields.at("_ws.malformed"), "") << request.name;
        EXPECT_EQ(fields.at("knxip.service"), fmt::format("0x{:02x}{:02x}", bytes[2], bytes[3])) << request.name;
        // tshark reports the total length in decimal, so it is compared with the datagram size.
        EXPECT_EQ(fields.at("knxip.totallength"), std::to_string(bytes.size())) << request.name;
        EXPECT_EQ(fields.at("knxip.version"), "0x10") << request.name;
    }
}

TEST(KnxNetIpFramesPeer, TsharkSeesTheConnectionFieldsWeWrote)
{
    TunnelingRequestFrame tunnel;
    // The arguments are the cEMI bytes, channel 0x21 and sequence counter 0x42.
    setupDataRequestBody(tunnel.getBody(), {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x01, 0x01, 0x00, 0x81}, 0x21, 0x42);
    std::vector<unsigned char> bytes;
    tunnel.encode(bytes);
    auto fields = tsharkFields(bytes, {"knxip.channel", "knxip.seqctr", "cemi.mc", "cemi.sa", "cemi.da"});
    EXPECT_EQ(fields.at("_ws.malformed"), "");
    EXPECT_EQ(fields.at("knxip.channel"), "0x21");
    // tshark shows the sequence counter in decimal: 0x42 = 66.
    EXPECT_EQ(fields.at("knxip.seqctr"), "66");
    EXPECT_EQ(fields.at("cemi.mc"), "0x11");
    // The source and destination come from cEMI bytes 4-5 (0x1105) and 6-7 (0x0a01) as passed
    // above.
    EXPECT_EQ(fields.at("cemi.sa"), "0x1105");
    EXPECT_EQ(fields.at("cemi.da"), "0x0a01");

    ExtendedTunnelingConnectRequestFrame connect;
    connect.getBody().getCri().setLayer(TunnelingCRI::LinkLayer);
    connect.getBody().getCri().setIndividualAddress(0x1105);
    // The same vector is reused; its content is replaced by the connect request.
    connect.encode(bytes);
    fields = tsharkFields(bytes, {"knxip.conn.type", "knxip.tunnel.layer", "knxip.knxaddr", "knxip.hostprotocol"});
    EXPECT_EQ(fields.at("_ws.malformed"), "");
    EXPECT_EQ(fields.at("knxip.conn.type"), "0x04");
    EXPECT_EQ(fields.at("knxip.tunnel.layer"), "0x02");
    EXPECT_EQ(fields.at("knxip.knxaddr"), "0x1105");
    // The value is listed twice, once for each HPAI in the connect request (control and data
    // endpoint), and both are 0x01.
    EXPECT_EQ(fields.at("knxip.hostprotocol"), "0x01,0x01");
}

TEST(KnxNetIpFramesPeer, TsharkReadsASearchResponseWeBuild)
{
    SearchResponseFrame frame;
    SearchResponseBody& body = frame.getBody();
    body.getControlEndpoint().setIpAddress("10.201.0.1");
    body.getControlEndpoint().setPort(3671);
    DeviceInformationDIB& info = body.getDeviceInformation();
    info.setMedium(0x02);
    info.setIndividualAddress(0x1101);
    info.setMulticastAddress(Ipv4Address("224.0.23.12"));
    info.setFriendlyNameBytes("talvo-peer");
    body.getSupportedServices().setServiceFamilies({{0x02, 1}, {0x03, 1}, {0x04, 1}});

    std::vector<unsigned char> bytes;
    // tshark's decoding is compared against the values set above, not against a fixture.
    frame.encode(bytes);
    const auto fields = tsharkFields(
        bytes, {"knxip.device.name", "knxip.knxaddr", "knxip.mcaddr", "knxip.service.family", "knxip.ipaddr"});
    EXPECT_EQ(fields.at("_ws.malformed"), "");
    EXPECT_EQ(fields.at("knxip.device.name"), "talvo-peer");
    EXPECT_EQ(fields.at("knxip.knxaddr"), "0x1101");
    EXPECT_EQ(fields.at("knxip.mcaddr"), "224.0.23.12");
    EXPECT_EQ(fields.at("knxip.ipaddr"), "10.201.0.1");
    EXPECT_EQ(fields.at("knxip.service.family"), "0x02,0x02,0x03,0x04");
}
