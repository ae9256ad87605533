// The routing port's settings, display text and open, without traffic.
#include "access/ip/routing/RoutingPort.h"

#include "access/core/Exception.h"
#include "support/PortProbes.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

using vormek::access::RoutingPort;

namespace {

// Converts the property's Var to a string, so numeric and address properties can both be compared
// as text.
std::string text(const RoutingPort& port, const std::string& key)
{
    return port.getProperty(key).convert<std::string>();
}

// The description adds "(n x)" only while number_of_routing_devices is set, and resetProperties
// returns it to the wildcard interface without changing the port type.
TEST(RoutingPort, IdentityDefaultsAndDescription)
{
    RoutingPort port;
    EXPECT_EQ(port.getPortType(), "knx.ip.routing");
    EXPECT_EQ(text(port, "port.type_description"), "KNXnet/IP Routing");
    EXPECT_TRUE(port.isListed());
    EXPECT_TRUE(port.isEnabledByDefault());
    EXPECT_EQ(port.getProperty("knx.individual_address").convert<unsigned int>(), 0xFF12u);
    EXPECT_EQ(port.getProperty("knx.serial_number").extract<std::vector<unsigned char>>(),
              (std::vector<unsigned char>{0x7E, 0x5A, 0xFF, 0xFF, 0xAF, 0xFE}));
    EXPECT_EQ(port.getProperty("knx.ip.routing.delay_time").convert<unsigned int>(), 20u);
    EXPECT_EQ(port.getDescription(), "224.0.23.12 on 0.0.0.0");

    port.setProperty("knx.ip.routing.number_of_routing_devices", 2u);
    port.setProperty("knx.ip.routing.network_interface", std::string("192.168.1.20"));
    EXPECT_EQ(port.getDescription(), "224.0.23.12 on 192.168.1.20 (2 x)");
    // Removes the count property altogether, as hasProperty shows, and puts the interface back to
    // 0.0.0.0.
    port.resetProperties();
    EXPECT_FALSE(port.hasProperty("knx.ip.routing.number_of_routing_devices"));
    EXPECT_EQ(port.getDescription(), "224.0.23.12 on 0.0.0.0");
    EXPECT_EQ(port.getPortType(), "knx.ip.routing");
}

// The configuration lists the security flag but not the backbone key or the routing device count,
// and isSecret marks the key for the property utilities.
TEST(RoutingPort, BackboneKeyIsASecretOutsideTheConfiguration)
{
    RoutingPort port;
    std::set<std::string> keys;
    port.getConfigurationKeys(keys);
    EXPECT_EQ(keys.count("knx.ip.routing.multicast_address"), 1u);
    EXPECT_EQ(keys.count("knx.ip.routing.delay_time"), 1u);
    EXPECT_EQ(keys.count("knx.serial_number"), 1u);
    EXPECT_EQ(keys.count("knx.ip.routing.security.backbone_key"), 0u);
    EXPECT_EQ(keys.count("knx.ip.routing.security.01_is_secure"), 1u) << "the flag is no secret";
    EXPECT_EQ(keys.count("knx.ip.routing.number_of_routing_devices"), 0u);
    EXPECT_TRUE(vormek::utility::isSecret(port, "knx.ip.routing.security.backbone_key"));

    // A 16-byte key written with writeProperty reads back unchanged; after clearSecurityProperties
    // the property is still there and still 16 bytes long.
    const std::vector<unsigned char> key(16, 0xA5);
    port.writeProperty("knx.ip.routing.security.backbone_key", key);
    EXPECT_EQ(port.getProperty("knx.ip.routing.security.backbone_key").extract<std::vector<unsigned char>>(), key);
    port.clearSecurityProperties();
    EXPECT_EQ(port.getProperty("knx.ip.routing.security.backbone_key").extract<std::vector<unsigned char>>(),
              std::vector<unsigned char>(16, 0));
}

// The manufacturer id is read from the port itself, while writing it throws; writing an empty Var
// to the multicast address throws and leaves the address as it was.
TEST(RoutingPort, DeviceValuesAnsweredByThePort)
{
    RoutingPort port;
    EXPECT_EQ(port.readManufacturerId(), 0x7E5Au);
    EXPECT_THROW(port.writeManufacturerId(1), vormek::access::WriteLocalDeviceMgmtException);
    EXPECT_THROW(port.writeProperty("knx.ip.routing.multicast_address", Poco::Dynamic::Var()),
                 Poco::InvalidAccessException);
    EXPECT_EQ(text(port, "knx.ip.routing.multicast_address"), "224.0.23.12");
    port.writeIndividualAddress(0x1105);
    EXPECT_EQ(port.getProperty("knx.individual_address").convert<unsigned int>(), 0x1105u);
}

// With the default wildcard interface, open has to choose a concrete interface that is not
// loopback, so the test needs a host with a multicast-capable interface.
TEST(RoutingPort, OpensOnTheFirstMulticastInterfaceForTheWildcard)
{
    RoutingPort port;
    port.open();
    EXPECT_TRUE(port.isOpen());
    const std::string interface = text(port, "knx.ip.routing.network_interface");
    EXPECT_NE(interface, "0.0.0.0");
    // rfind from position 0 matches only at the start, so this checks that the address does not
    // begin with "127.".
    EXPECT_NE(interface.rfind("127.", 0), 0u);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 1u);
    EXPECT_EQ(port.getProperty("knx.max_apdu_length").convert<unsigned int>(), 254u);
    port.close();
    EXPECT_FALSE(port.isOpen());
}

// The channel's own opening and closing reach the port's listeners unchanged, beside the port's.
TEST(RoutingPort, ChannelEventsReachThePortsListeners)
{
    RoutingPort port;
    talvo::test::ConnectorProbe probe(port);
    // Without this, events raised during close might not reach the probe after the port is closed.
    port.setKeepNotificationsAfterClose(true);
    port.open();
    port.close();
    // Each of the codes 1 to 4 must arrive, and on failure every event received is printed.
    for (const unsigned long code : {1UL, 2UL, 3UL, 4UL})
        EXPECT_TRUE(probe.waitForEvent(code, 2)) << code << ": " << ::testing::PrintToString(probe.events());
}

TEST(RoutingPort, OpenFailsAndStaysClosed)
{
    struct Case
    {
        const char* key;
        Poco::Dynamic::Var value;
        const char* message;
    };
    // An empty expected message matches any text, because find("") returns 0, so the last two
    // cases only check that open throws.
    for (const Case& failing : {Case{"knx.ip.routing.security.01_is_secure", true, "Security is not supported"},
                                Case{"knx.ip.routing.network_interface", std::string("10.9.9.9"), ""},
                                Case{"knx.ip.routing.multicast_address", std::string("224.0.23"), ""}}) {
        SCOPED_TRACE(failing.key);
        RoutingPort port;
        port.setProperty(failing.key, failing.value);
        // The capture starts after setProperty, so it counts only what open logs, across all
        // loggers at information level and above.
        talvo::test::LogCapture log(talvo::test::LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);
        try {
            port.open();
            // Reports the failure but does not stop the loop, so the state checks below still run
            // for this case.
            ADD_FAILURE() << "open succeeded";
        } catch (const Poco::Exception& e) {
            EXPECT_NE(e.displayText().find(failing.message), std::string::npos) << e.displayText();
        }
        EXPECT_FALSE(port.isOpen());
        // A failed open must leave a nonzero last_error_code on the port.
        EXPECT_NE(port.getProperty("last_error_code").convert<int>(), 0);
        // The caller has the exception; the log at most one line of information, nothing louder.
        EXPECT_LE(log.lines().size(), 1u) << ::testing::PrintToString(log.texts());
        // Any line that was logged must be at information level exactly, not at warning or error.
        for (const auto& line : log.lines())
            EXPECT_EQ(line.priority, Poco::Message::PRIO_INFORMATION) << line.text;
    }
}

}  // namespace
