// The mock port: opens without an interface, reports what it is given as sent, receives nothing.
#include "access/core/MockPort.h"

#include "access/core/AccessPacket.h"
#include "support/PortProbes.h"

#include <gtest/gtest.h>

using vormek::access::KnxPacket;
using vormek::access::MockPort;
using vormek::connector::Packet;

namespace {

// resetProperties() must leave the type name and its description in place, and the mock stays out
// of the port list and off by default.
TEST(MockPort, IdentityAndPortTypeList)
{
    MockPort port;
    EXPECT_EQ(port.getPortType(), "mock");
    EXPECT_EQ(port.getProperty("port.type_description").convert<std::string>(), "Mock Port");
    EXPECT_FALSE(port.isListed());
    EXPECT_FALSE(port.isEnabledByDefault());
    port.resetProperties();
    EXPECT_EQ(port.getPortType(), "mock");
    EXPECT_EQ(port.getProperty("port.type_description").convert<std::string>(), "Mock Port");
}

TEST(MockPort, OpensWithoutAnInterface)
{
    // open() succeeds with no interface behind it; the KNX properties read afterwards are what the
    // mock reports about itself, and close() clears the open flag again.
    MockPort port;
    port.open();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.getProperty("knx.protocol").convert<unsigned int>(), 4u);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 1u);
    EXPECT_EQ(port.getProperty("knx.media_types").convert<unsigned int>(), 2u);
    EXPECT_EQ(port.getProperty("knx.max_apdu_length").convert<unsigned int>(), 254u);
    EXPECT_FALSE(port.isTransportLayerLocalSupported());
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST(MockPort, SentTelegramComesOutOnceAsSent)
{
    MockPort port;
    port.open();
    // The probe collects what the port reports; settle() must succeed before its list is read, or
    // the count could still be growing.
    talvo::test::ConnectorProbe probe(port);
    const auto telegram =
        std::make_shared<KnxPacket>(std::vector<unsigned char>{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81});
    port.send(telegram);
    ASSERT_TRUE(probe.settle());
    ASSERT_EQ(probe.packets().size(), 1u);
    // The very packet object that was sent is reported, compared by pointer, exactly once and
    // marked Sent.
    EXPECT_EQ(probe.packets().front().first.get(), telegram.get());
    EXPECT_EQ(probe.packets().front().second, Packet::Sent);
}

TEST(MockPort, LocalDeviceManagementGetsNoAnswer)
{
    MockPort port;
    port.open();
    // Nothing answers local device management on the mock: asking for the mask version throws, and
    // no mask version property is left behind.
    EXPECT_THROW(port.getMaskVersion(), Poco::Exception);
    EXPECT_FALSE(port.hasProperty("knx.mask_version"));
}

}  // namespace
