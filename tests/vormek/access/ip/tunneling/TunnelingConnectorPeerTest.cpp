// The connectors against a real KNXnet/IP server (knxd on a dummy bus): connect, heartbeat,
// tunnelling requests with their acknowledges both ways, device management, disconnect.
#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "support/Knxd.h"
#include "support/TestEnvironment.h"
#include "support/KnxNetIpConnectorProbe.h"

#include <gtest/gtest.h>

using namespace vormek::access;
using talvo::test::Knxd;
using talvo::test::knxnetip::KnxNetIpConnectorProbe;

namespace {

// L_Data.req, group write 0/0/9 := 1, from the tunnel's own address (0.0.0: filled in by knxd).
const std::vector<unsigned char> GroupWrite{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x81};

void openOn(KnxNetIpConnector& connector, const Knxd& knxd)
{
    connector.setCoreVersion(1);  // knxd's core version: the first heartbeat follows the connect
    connector.openConnection(knxd.address(), knxd.address(), knxd.port(), 1, false);
}

}  // namespace

TEST(TunnelingConnectorPeer, TunnelsToKnxdWithHeartbeatTelegramsAndDisconnect)
{
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd;

    TunnelingConnector sender;
    TunnelingConnector listener;
    KnxNetIpConnectorProbe sent(sender);
    KnxNetIpConnectorProbe heard(listener);
    openOn(sender, knxd);
    openOn(listener, knxd);

    ASSERT_TRUE(sender.isConnected());
    EXPECT_NE(sender.getChannelId(), listener.getChannelId());
    EXPECT_NE(sender.getTunnelIndividualAddress(), 0);
    EXPECT_NE(sender.getTunnelIndividualAddress(), listener.getTunnelIndividualAddress());
    // The heartbeat inside the connect was answered: bus connected, before the open completes.
    EXPECT_TRUE(sent.waitForEvents({1, 6, 2})) << ::testing::PrintToString(sent.events());

    sender.send(std::make_shared<KnxPacket>(GroupWrite));
    EXPECT_EQ(sender.getSequenceCounter(), 1);
    // knxd confirms on the sending tunnel and passes the telegram to the other one.
    ASSERT_TRUE(sent.waitForTelegrams(1));
    EXPECT_EQ(sent.telegrams()[0].at(0), 0x2E);
    ASSERT_TRUE(heard.waitForTelegrams(1));
    const auto indication = heard.telegrams()[0];
    EXPECT_EQ(indication.at(0), 0x29);
    EXPECT_EQ((indication.at(4) << 8) | indication.at(5), sender.getTunnelIndividualAddress());
    EXPECT_EQ(std::vector<unsigned char>(indication.end() - 3, indication.end()),
              (std::vector<unsigned char>{0x01, 0x00, 0x81}));

    sender.close();
    listener.close();
    EXPECT_FALSE(sender.isConnected());
    EXPECT_TRUE(sent.waitForEvents({3, 4}));
}

TEST(TunnelingConnectorPeer, DeviceManagementConnectionToKnxdAnswersPropertyReads)
{
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd;

    DeviceConfigurationConnector management(false);
    KnxNetIpConnectorProbe probe(management);
    openOn(management, knxd);
    ASSERT_TRUE(management.isConnected());
    EXPECT_EQ(talvo::test::toHex(management.getCrd()), "0203");

    // M_PropRead.req of the device object's serial number; knxd answers with an M_PropRead.con.
    management.send(std::make_shared<KnxPacket>(std::vector<unsigned char>{0xFC, 0x00, 0x00, 0x01, 0x0B, 0x10, 0x01}));
    ASSERT_TRUE(probe.waitForTelegrams(1));
    EXPECT_EQ(probe.telegrams()[0].at(0), 0xFB);
    management.close();
    EXPECT_FALSE(management.isConnected());
}
