// Tunnelling feature get and set, their failures, and the feature info of the server.
#include "access/core/Exception.h"
#include "support/TunnelFixture.h"

using namespace vormek::access;
using namespace talvo::test::knxnetip;
using talvo::test::toHex;

namespace {

// Protocol values are single bits so they can be or-ed into the supported set given to Interface.
constexpr unsigned short FeatureGet = 0x0422;
constexpr unsigned short FeatureSet = 0x0424;
constexpr unsigned short TunnelingAck = 0x0421;
constexpr unsigned char EmiType = 5;
constexpr unsigned char EnableFeatureInfo = 8;

}  // namespace

// Parameterised on the protocol handed to open: 1 connects to the server's UDP port and any other
// value to its TCP port, as openOn chooses.
class TunnelingFeatureTest : public TunnelFixture, public ::testing::WithParamInterface<unsigned char>
{};

TEST_P(TunnelingFeatureTest, ReadsAndWritesFeatures)
{
    const unsigned char protocol = GetParam();
    server.setFeature(EmiType, {0x00, 0x04});
    open(protocol);

    EXPECT_EQ(tunnel->readFeature(EmiType), (Bytes{0x00, 0x04}));
    // Feature 9 was never set on the server, so its read yields empty bytes rather than an
    // exception; it is still the second get request counted below.
    EXPECT_TRUE(tunnel->readFeature(9).empty());
    tunnel->writeFeature(EnableFeatureInfo, {0x01});
    EXPECT_EQ(server.getFeature(EnableFeatureInfo), (Bytes{0x01}));
    // An empty value is still sent, which is why two set requests reach the server.
    tunnel->writeFeature(EnableFeatureInfo, {});

    const auto gets = server.received(FeatureGet);
    const auto sets = server.received(FeatureSet);
    ASSERT_EQ(gets.size(), 2u);
    ASSERT_EQ(sets.size(), 2u);
    if (protocol == 1) {
        // Feature requests count on the data requests' send counter.
        EXPECT_EQ(toHex(gets[0].bytes), "06100422000c040700000500");
        // Across these three frames the byte after 0407 reads 00, 02, 03; the get of feature 9
        // took 01 between them, so all four requests share one sequence in send order.
        EXPECT_EQ(toHex(sets[0].bytes), "06100424000d04070200080001");
        EXPECT_EQ(toHex(sets[1].bytes), "06100424000c040703000800");
        // Every response of the server is acknowledged.
        EXPECT_TRUE(server.waitForReceived(TunnelingAck, 4));
    } else {
        // Over TCP the counter byte of the last set stays 00, and no tunnelling acknowledgement is
        // sent at all.
        EXPECT_EQ(toHex(sets[1].bytes), "06100424000c040700000800");
        EXPECT_TRUE(server.received(TunnelingAck).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(UdpAndTcp, TunnelingFeatureTest, ::testing::Values(1, 2));

TEST_F(TunnelFixture, RefusedFeatureRequestsThrow)
{
    open();
    // One return code fails both directions, yet a read surfaces as InvalidTelegramException with
    // code 0x1016 and the code's text, while a write surfaces as
    // NegativeResponseMemoryErrorException.
    server.setFeatureReturnCode(0xF1);
    try {
        tunnel->readFeature(EmiType);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidTelegramException& e) {
        EXPECT_EQ(e.message(), "Read feature failed (EmiType): Memory error");
        EXPECT_EQ(e.code(), 0x1016);
    }
    try {
        tunnel->writeFeature(EmiType, {0x01});
        ADD_FAILURE() << "no exception";
    } catch (const NegativeResponseMemoryErrorException& e) {
        EXPECT_EQ(e.message(), "Write feature failed (EmiType)");
    }
    // The return code is cleared first, so the only fault left is the response naming another
    // feature id.
    server.setFeatureReturnCode(0x00);
    server.setFeatureIdMismatch(true);
    try {
        tunnel->readFeature(EmiType);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidTelegramException& e) {
        EXPECT_EQ(e.message(), "Unexpected Feature Response");
    }
}

TEST_F(TunnelFixture, FeatureInfoIsAcknowledgedAndCountedButNotDelivered)
{
    open();
    // The feature info uses sequence 0 and the data indication sequence 1, so the indication being
    // delivered shows the info was counted.
    server.sendFeatureInfo(0, EnableFeatureInfo, {0x01});
    server.sendTunnelingRequest(1, GroupInd);
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, 2));
    ASSERT_TRUE(probe->waitForTelegrams(1));
    // The first acknowledgement answers the feature info and echoes its sequence 0.
    EXPECT_EQ(toHex(server.received(TunnelingAck)[0].bytes), "06100421000a04070000");
    // Checked after the indication arrived: one telegram means the feature info itself was not
    // delivered.
    EXPECT_EQ(probe->telegrams().size(), 1u);
}
