// The description reader against a real KNXnet/IP server (knxd, core version 1).
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"

#include "support/Knxd.h"

#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

using vormek::access::KnxNetIpDevice;
using vormek::access::KnxNetIpDeviceDescriptionReader;
using talvo::test::Knxd;

TEST(KnxNetIpDeviceDescriptionReaderPeer, ReadsKnxdsDescriptionDirectAndInNatMode)
{
    // The test is skipped with the reason given when the server cannot be run here; otherwise knxd
    // runs for the test's lifetime.
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd;

    for (const bool natMode : {false, true}) {
        SCOPED_TRACE(natMode ? "NAT mode from any interface" : "direct");
        KnxNetIpDeviceDescriptionReader reader;
        const KnxNetIpDevice device =
            reader.readDescription(natMode ? "0.0.0.0" : knxd.address(), knxd.address(), knxd.port(), natMode);

        EXPECT_EQ(device.getIpAddress().toString(), knxd.address());
        EXPECT_EQ(device.getPort(), knxd.port());
        EXPECT_EQ(device.getInterfaceAddress().toString(), natMode ? "0.0.0.0" : knxd.address());
        EXPECT_EQ(device.getFriendlyName(), "talvo-test");
        EXPECT_EQ(device.getKnxMedium(), 0x02);
        EXPECT_EQ(device.getIndividualAddress(), 0x0001);
        EXPECT_EQ(device.getMulticastAddress().toString(), "224.0.23.12");
        EXPECT_EQ(device.getServiceFamilies(),
                  (KnxNetIpDevice::ServiceFamilies{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
        // Core version 1: nothing of the extended blocks.
        EXPECT_TRUE(device.getSecuredServiceFamilies().empty());
        EXPECT_FALSE(device.getMediumStatus().has_value());
        EXPECT_TRUE(device.getTunnellingSlots().empty());
    }
}

// A stopped server's port answers with ICMP port unreachable: the read ends at once with the
// socket's reason, not with a time-out; the restarted server answers again.
TEST(KnxNetIpDeviceDescriptionReaderPeer, StoppedKnxdIsRefusedAtOnceAndARestartedOneAnswersAgain)
{
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd;
    KnxNetIpDeviceDescriptionReader reader;
    // The 10 s limit is far longer than a refusal takes to arrive, so a time-out would carry the
    // "No answer from device" text, which the catch rules out.
    reader.setResponseTimeout(10000);

    knxd.stop();
    try {
        reader.readDescription(knxd.address(), knxd.address(), knxd.port(), false);
        // Reached only if the read returned a description from a stopped server.
        FAIL() << "a stopped server answered";
    } catch (const Poco::Net::ConnectionRefusedException& e) {
        EXPECT_EQ(e.displayText().find("No answer from device"), std::string::npos) << e.displayText();
    }

    // The same reader instance reads again after the refusal, so a refused read leaves it usable.
    knxd.start();
    EXPECT_EQ(reader.readDescription(knxd.address(), knxd.address(), knxd.port(), false).getFriendlyName(),
              "talvo-test");
}
