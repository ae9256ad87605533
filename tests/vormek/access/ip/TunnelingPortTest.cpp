/*
 * Tests TunnelingPort's default property table, how it keeps secrets out of saved configuration,
 * how it builds its display text, and how the static applyDeviceDescription writes a
 * KnxNetIpDevice into a PropertyCollection for version 1, version 2 and secured servers. The open
 * and send tests run the port against loopback sockets and KnxNetIpTestServer instances that
 * answer, drop or ignore requests. Each failing open is checked for its exception message and
 * code, and for the port being left closed. The helpers in the anonymous namespace build one fixed
 * server description, in which only the service families and tunnelling slots vary.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "support/LogCapture.h"
#include "support/knxnetip/KnxNetIpBytes.h"
#include "support/knxnetip/KnxNetIpTestServer.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <chrono>

namespace keys = vormek::access::keys;
namespace utility = vormek::utility;
namespace kip = talvo::test::ipbytes;
using vormek::access::KnxNetIpDevice;
using vormek::access::TunnelingPort;
using talvo::test::knxnetip::KnxNetIpTestServer;
using Bytes = kip::Bytes;

namespace {

// Wraps the out-parameter form of getEnumItems so a test can compare the item list in one
// expression; a key without items gives an empty list.
utility::EnumItems enumItems(const utility::PropertyCollection& collection, const std::string& key)
{
    utility::EnumItems items;
    utility::getEnumItems(collection, key, items);
    return items;
}

KnxNetIpDevice server(const KnxNetIpDevice::ServiceFamilies& families,
                      const KnxNetIpDevice::ServiceFamilies& secured = {},
                      const std::vector<KnxNetIpDevice::TunnellingSlotInfo>& slots = {})
{
    KnxNetIpDevice device;
    device.setIpAddress(vormek::knx::Ipv4Address("10.1.2.3"));
    device.setInterfaceAddress(vormek::knx::Ipv4Address("10.1.2.100"));
    device.setPort(3671);
    device.setKnxMedium(0x02);
    device.setDeviceStatus(0x01);
    device.setIndividualAddress(0x11FF);
    device.setFriendlyName("server");
    device.setSerialNumber(vormek::knx::SixByteArray({0x00, 0xFA, 1, 2, 3, 4}));
    device.setMacAddress(vormek::knx::SixByteArray({2, 0, 0, 0, 0, 1}));
    device.setServiceFamilies(families);
    device.setSecuredServiceFamilies(secured);
    device.setTunnellingSlots(slots);
    return device;
}

// Each pair is a service family and its version. Version1 has families 2, 3 and 4 at version 1.
// Version2 raises those three to version 2 and adds families 5 and 9, which the version 2 test
// expects to show up as TCP, routing, TLL and security support.
const KnxNetIpDevice::ServiceFamilies Version1 = {{2, 1}, {3, 1}, {4, 1}};
const KnxNetIpDevice::ServiceFamilies Version2 = {{2, 2}, {3, 2}, {4, 2}, {5, 1}, {9, 1}};

}  // namespace

// Checks a new port's defaults and the attributes on its properties, then checks that
// resetProperties brings back the defaults after a change.
TEST(TunnelingPort, FreshPortHasTheTunnellingTable)
{
    TunnelingPort port;

    EXPECT_EQ(port.getPortType(), "knx.ip.tunneling");
    EXPECT_EQ(port.getProperty(keys::PortTypeDescription).extract<std::string>(), "KNXnet/IP Tunneling");
    EXPECT_EQ(port.getProperty(keys::LDataConfirmTimeout).extract<unsigned int>(), 1500u);
    EXPECT_EQ(port.getIpAddress(), "192.168.1.1");
    EXPECT_EQ(port.getProperty(keys::TunnelingServerPort).extract<unsigned short>(), 3671);
    EXPECT_EQ(port.getProperty(keys::NetworkInterface).extract<std::string>(), "0.0.0.0");
    EXPECT_EQ(port.getProperty(keys::Layer).extract<unsigned int>(), 1u);
    EXPECT_EQ(port.getProperty(keys::TunnelRequestedIndividualAddress).extract<unsigned int>(), 0u);
    EXPECT_EQ(port.getProperty(keys::TunnelingUserId).extract<int>(), 1);
    EXPECT_TRUE(port.getProperty(keys::TunnelingSlots).extract<std::vector<unsigned int>>().empty());
    // TunnelIndividualAddress has no value yet, but getWriteableMode and isKnxAddress below still
    // find attributes for it.
    EXPECT_FALSE(port.hasProperty(keys::TunnelIndividualAddress));
    EXPECT_TRUE(port.isListed());
    EXPECT_TRUE(port.isEnabledByDefault());

    // Before any description reports TCP, only UDP is offered as a choice, even though the
    // supported-protocol flags name both.
    EXPECT_EQ(enumItems(port, keys::TunnelingTransportProtocol), (utility::EnumItems{{"KNXnet/IP UDP", 1}}));
    EXPECT_EQ(utility::getWriteableMode(port, keys::TunnelingIpAddress, 3), 1);
    EXPECT_EQ(utility::getWriteableMode(port, keys::TunnelIndividualAddress, 3), 2);
    EXPECT_EQ(utility::getWriteableMode(port, keys::Layer, 0), 3);
    EXPECT_TRUE(utility::isKnxAddress(port, keys::TunnelIndividualAddress));
    EXPECT_TRUE(utility::isReadOnly(port, keys::TunnelingCoreVersion));
    EXPECT_FALSE(utility::isVisible(port, keys::TunnelingCoreVersion));
    EXPECT_FALSE(utility::isVisible(port, keys::Protocol));
    EXPECT_EQ(utility::getDescription(port, keys::TunnelRequestedIndividualAddress), "Req. Tunnel Individual Addr.");
    EXPECT_EQ(utility::getAdditionalDescription(port, keys::TunnelRequestedIndividualAddress),
              "Tunneling slots flags:\n\t- U: Usable\n\t- A: Authorized\n\t- F: Free");
    std::vector<std::string> flags;
    utility::getFlags(port, keys::TunnelingSupportedTransportProtocols, flags);
    EXPECT_EQ(flags, (std::vector<std::string>{"KNXnet/IP UDP", "KNXnet/IP TCP"}));

    // Reset writes the table again over the KNX port's.
    port.setIpAddress("10.0.0.1");
    port.resetProperties();
    EXPECT_EQ(port.getPortType(), "knx.ip.tunneling");
    EXPECT_EQ(port.getIpAddress(), "192.168.1.1");
}

// Passwords and authentication codes are left out of the configuration keys, so saving a
// configuration does not store them. clearSecurityProperties empties both values.
TEST(TunnelingPort, SecretsStayOutOfConfigurationKeysAndAreCleared)
{
    TunnelingPort port;
    port.setSecurityPassword("secret-password");
    port.setSecurityAuthenticationCode("secret-code");

    std::set<std::string> configuration;
    port.getConfigurationKeys(configuration);
    EXPECT_TRUE(configuration.count(keys::TunnelingIpAddress));
    EXPECT_TRUE(configuration.count(keys::TunnelingUserId));
    EXPECT_FALSE(configuration.count(keys::TunnelingPassword));
    EXPECT_FALSE(configuration.count(keys::TunnelingAuthenticationCode));
    // Without a device name the display text is the server address; an empty name is not read
    // from the interface (the text is built for every packet, on the receive path too).
    EXPECT_EQ(port.getDescription(), "192.168.1.1");
    port.setProperty(keys::TunnelingDeviceName, std::string());
    // 0x1105 prints as 1.1.5: the high nibble is the area, the next nibble the line, and the low
    // byte the device. The expected text keeps a trailing space after the parenthesis.
    port.setProperty(keys::TunnelIndividualAddress, static_cast<unsigned short>(0x1105));
    EXPECT_EQ(port.getDescription(), "192.168.1.1 (1.1.5) ");

    port.clearSecurityProperties();
    EXPECT_EQ(port.getProperty(keys::TunnelingPassword).extract<std::string>(), "");
    EXPECT_EQ(port.getProperty(keys::TunnelingAuthenticationCode).extract<std::string>(), "");
}

TEST(TunnelingPort, DescriptionOfAVersion1Server)
{
    utility::PropertyCollection collection;
    // Preset to a real address so the test can see a version 1 description reset it to 0.
    collection.setProperty(keys::TunnelRequestedIndividualAddress, 0x1105u);

    TunnelingPort::applyDeviceDescription(collection, server(Version1));

    EXPECT_EQ(collection.getProperty(keys::TunnelingIpAddress).extract<std::string>(), "10.1.2.3");
    EXPECT_EQ(collection.getProperty(keys::NetworkInterface).extract<std::string>(), "10.1.2.100");
    EXPECT_EQ(collection.getProperty(keys::MediaTypes).extract<unsigned char>(), 0x02);
    EXPECT_EQ(collection.getProperty(keys::IndividualAddress).extract<unsigned short>(), 0x11FF);
    EXPECT_EQ(collection.getProperty(keys::TunnelingDeviceName).extract<std::string>(), "server");
    EXPECT_EQ(collection.getProperty(keys::SerialNumber).extract<std::vector<unsigned char>>(),
              (std::vector<unsigned char>{0x00, 0xFA, 1, 2, 3, 4}));
    EXPECT_EQ(collection.getProperty(keys::TunnelingMacAddress).extract<std::vector<unsigned char>>().size(), 6u);
    EXPECT_TRUE(collection.getProperty(keys::ProgrammingMode).extract<bool>());
    // Bus state and maximum APDU length are written only when the device carries them; this
    // description sets neither, while the version 2 test sets both and expects them.
    EXPECT_FALSE(collection.hasProperty(keys::KnxBusState));
    EXPECT_FALSE(collection.hasProperty(keys::MaxApduLength));
    EXPECT_FALSE(collection.getProperty(keys::TunnelingRoutingServiceSupported).extract<bool>());
    EXPECT_FALSE(collection.getProperty(keys::IsTllSupported).extract<bool>());
    EXPECT_EQ(collection.getProperty(keys::TunnelingCoreVersion).extract<unsigned int>(), 1u);
    EXPECT_EQ(collection.getProperty(keys::TunnelingVersion).extract<unsigned int>(), 1u);
    // A supported-protocol value of 1 is the UDP enum value alone, so the chosen protocol falls on
    // UDP.
    EXPECT_EQ(collection.getProperty(keys::TunnelingSupportedTransportProtocols).extract<unsigned int>(), 1u);
    EXPECT_EQ(collection.getProperty(keys::TunnelingTransportProtocol).extract<unsigned int>(), 1u);
    // Version 1: no slots, an empty item list, a hidden requested address reset to any.
    EXPECT_FALSE(collection.hasProperty(keys::TunnelingSlots));
    EXPECT_TRUE(enumItems(collection, keys::TunnelRequestedIndividualAddress).empty());
    EXPECT_FALSE(utility::isVisible(collection, keys::TunnelRequestedIndividualAddress));
    EXPECT_EQ(collection.getProperty(keys::TunnelRequestedIndividualAddress).convert<int>(), 0);
    EXPECT_TRUE(utility::isVisible(collection, keys::TunnelingUseNatMode));
    EXPECT_FALSE(utility::isVisible(collection, keys::TunnelingPassword));
}

TEST(TunnelingPort, DescriptionOfAVersion2ServerOffersTcpAndItsSlots)
{
    // Each slot pairs an individual address with status bits. TunnelingSlots packs them as address
    // << 16 | status, so {0x1105, 0x0005} becomes 0x11050005.
    const std::vector<KnxNetIpDevice::TunnellingSlotInfo> slots = {{0x1105, 0x0005}, {0x1106, 0x0002}};
    KnxNetIpDevice device = server(Version2, {}, slots);
    device.setMediumStatus(0x01);
    device.setMaxLocalApduLength(254);
    device.setDeviceDescriptorType0(0x091A);

    struct Case {
        const char* name;
        Poco::Dynamic::Var chosenProtocol;  // empty: none chosen
        unsigned int requested;
        unsigned int expectedProtocol;
        int expectedRequested;
    };
    // With no earlier choice TCP (2) is picked, while an earlier UDP (1) choice is kept. A
    // requested 0x1106 matches a slot and survives; 0x1201 matches none and falls back to 0, shown
    // as "Any".
    for (const Case& c : {Case{"fresh port prefers TCP, requested slot kept", {}, 0x1106u, 2u, 0x1106},
                          Case{"UDP chosen before stays, unknown requested becomes any", 1u, 0x1201u, 1u, 0}}) {
        SCOPED_TRACE(c.name);
        utility::PropertyCollection collection;
        // Left unset in the first case so that applyDeviceDescription sees no earlier choice.
        if (!c.chosenProtocol.isEmpty())
            collection.setProperty(keys::TunnelingTransportProtocol, c.chosenProtocol);
        collection.setProperty(keys::TunnelRequestedIndividualAddress, c.requested);

        TunnelingPort::applyDeviceDescription(collection, device);

        // 3 combines both protocol enum values, UDP 1 and TCP 2.
        EXPECT_EQ(collection.getProperty(keys::TunnelingSupportedTransportProtocols).extract<unsigned int>(), 3u);
        EXPECT_EQ(collection.getProperty(keys::TunnelingTransportProtocol).extract<unsigned int>(),
                  c.expectedProtocol);
        EXPECT_EQ(enumItems(collection, keys::TunnelingTransportProtocol),
                  (utility::EnumItems{{"KNXnet/IP UDP", 1}, {"KNXnet/IP TCP", 2}}));
        EXPECT_EQ(collection.getProperty(keys::TunnelRequestedIndividualAddress).convert<int>(), c.expectedRequested);
        EXPECT_EQ(collection.getProperty(keys::KnxBusState).extract<unsigned int>(), 1u);
        EXPECT_EQ(collection.getProperty(keys::MaxApduLength).extract<unsigned short>(), 254);
        EXPECT_EQ(collection.getProperty(keys::MaskVersion).extract<unsigned short>(), 0x091A);
        EXPECT_TRUE(collection.getProperty(keys::TunnelingRoutingServiceSupported).extract<bool>());
        EXPECT_TRUE(collection.getProperty(keys::IsTllSupported).extract<bool>());
        EXPECT_TRUE(collection.getProperty(keys::TunnelingSecuritySupported).extract<bool>());
        EXPECT_EQ(collection.getProperty(keys::AdditionalIndividualAddresses).extract<std::vector<unsigned short>>(),
                  (std::vector<unsigned short>{0x1105, 0x1106}));
        EXPECT_EQ(collection.getProperty(keys::TunnelingSlots).extract<std::vector<unsigned int>>(),
                  (std::vector<unsigned int>{0x11050005u, 0x11060002u}));
        // Each label is the address followed by the slot flags. Status 0x0005 shows U and F set
        // and A cleared; 0x0002 shows only A. "Any" with value 0 comes first.
        EXPECT_EQ(enumItems(collection, keys::TunnelRequestedIndividualAddress),
                  (utility::EnumItems{{"Any", 0}, {"1.1.5 ( U !A  F )", 0x1105}, {"1.1.6 (!U  A !F )", 0x1106}}));
        EXPECT_TRUE(utility::isVisible(collection, keys::TunnelRequestedIndividualAddress));
    }
}

TEST(TunnelingPort, DescriptionOfASecuredServer)
{
    // The core family version varies. Version 2 leaves supported protocols at 2, which is TCP
    // alone by the enum values. Version 1 leaves them at 0.
    for (const auto& [core, supported] : {std::pair<unsigned char, unsigned int>{2, 2u}, {1, 0u}}) {
        SCOPED_TRACE(static_cast<int>(core));
        utility::PropertyCollection collection;
        // Only family 3 is in the secured list.
        TunnelingPort::applyDeviceDescription(collection, server({{2, core}, {3, 2}, {4, 2}, {9, 1}}, {{3, 1}}));

        // With that secured list, tunnelling security stays off and management security is on; NAT
        // mode is forced on and hidden, and the password becomes visible.
        EXPECT_FALSE(collection.getProperty(keys::TunnelingSecure).extract<bool>());
        EXPECT_TRUE(collection.getProperty(keys::TunnelingManagementSecure).extract<bool>());
        EXPECT_TRUE(collection.getProperty(keys::TunnelingUseNatMode).extract<bool>());
        EXPECT_EQ(collection.getProperty(keys::TunnelingSupportedTransportProtocols).extract<unsigned int>(), supported);
        EXPECT_FALSE(utility::isVisible(collection, keys::TunnelingUseNatMode));
        EXPECT_TRUE(utility::isVisible(collection, keys::TunnelingPassword));
        // The identity fields become read-only for this server.
        for (const std::string* key : {&keys::IndividualAddress, &keys::ProgrammingMode, &keys::TunnelingDeviceName})
            EXPECT_TRUE(utility::isReadOnly(collection, *key)) << *key;
    }
}

TEST(TunnelingPort, DescriptionWithoutTheCoreFamilyStopsWithItsException)
{
    utility::PropertyCollection collection;
    try {
        // Only family 4 is listed, so the core family 2 that the message names is missing.
        TunnelingPort::applyDeviceDescription(collection, server({{4, 1}}));
        FAIL() << "no exception";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "KNXnet/IP service family (2) is not supported");
    }
    // What came before the versions stays written.
    EXPECT_EQ(collection.getProperty(keys::TunnelingDeviceName).extract<std::string>(), "server");
    // The exception stops the writes partway: the device name is already written, but the versions
    // are not.
    EXPECT_FALSE(collection.hasProperty(keys::TunnelingCoreVersion));
}

TEST(TunnelingPort, SendOnAClosedPortIsReportedAsLastError)
{
    TunnelingPort port;
    // send on a port that was never opened throws PortOpenException, and the code 0x1002 is also
    // stored in LastErrorCode so it can be read after the exception.
    EXPECT_THROW(port.send(std::make_shared<vormek::access::KnxPacket>(
                     std::vector<unsigned char>{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81})),
                 vormek::access::PortOpenException);
    EXPECT_EQ(port.getProperty(vormek::connector::keys::LastErrorCode).convert<unsigned int>(), 0x1002u);
}

TEST(TunnelingPort, OpenFailsWhenTheServerIsSilentOrSecured)
{
    // Returns no replies for any request, so each wait of the port runs out.
    KnxNetIpTestServer silent([](const Bytes&) { return std::vector<Bytes>{}; });
    // An extended search response whose families DIB lists only family 4 and whose tunnelling info
    // DIB has one slot.
    const Bytes securedExtended = kip::extendedSearchResponse(
        kip::concat({kip::familiesDib(0x06, {{4, 1}}), kip::tunnellingInfoDib(254, {{0x1105, 0x0005}})}));
    KnxNetIpTestServer secured([&](const Bytes& request) {
        // Byte 3 is the low byte of the KNXnet/IP header's service type. Requests ending in 0x03,
        // such as the description request 0x0203, get a description response that lists family 9;
        // every other request gets the extended response.
        if (request.at(3) == 0x03)
            return std::vector<Bytes>{kip::descriptionResponse({}, {{2, 2}, {3, 2}, {4, 2}, {9, 1}})};
        return std::vector<Bytes>{securedExtended};
    });

    // The silent server is waited for briefly; the secured one answers, and is given the time a
    // loaded machine may take for that.
    struct Case {
        const char* name;
        unsigned short port;
        unsigned int waitMs;
        std::string message;
        int code;
    };
    // Built as host:port, the same form the failure message uses for the address.
    const std::string silentAddress = "127.0.0.1:" + std::to_string(silent.udpPort());
    for (const Case& c : {Case{"silent", silent.udpPort(), 20,
                               "Nothing answered at " + silentAddress +
                                   ", neither the description request nor the connect request",
                               0x1009},
                          Case{"secured", secured.udpPort(), 5000, "Security is not supported", 0x1000}}) {
        SCOPED_TRACE(c.name);
        TunnelingPort port;
        port.setIpAddress("127.0.0.1");
        port.setServerPort(c.port);
        port.setProperty(keys::NetworkInterface, std::string("127.0.0.1"));
        // The description wait is 20 ms for the silent server and 5000 ms for the secured one.
        port.setDescriptionResponseTimeout(c.waitMs);
        vormek::access::KnxNetIpTimings timings;
        // Shortening the connect wait to 50 ms keeps the silent case, which waits for both
        // requests, brief.
        timings.connectResponseMs = 50;
        port.setConnectionTimings(timings);
        try {
            port.open();
            FAIL() << "opened";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
        // A failed open must leave the port closed in both cases.
        EXPECT_FALSE(port.isOpen());
    }
}

// A server that leaves the description request unanswered but accepts the tunnel (knxd with its
// discovery off): the port opens with the description's values empty and says so in the log.
TEST(TunnelingPort, ServerWithoutDescriptionOpensWhenTheTunnelConnects)
{
    // Captures output from the named logger so the missing-description message can be counted.
    talvo::test::LogCapture log("knx.access.TunnelingPort");
    KnxNetIpTestServer undescribed;
    // Drops every incoming description request (0x0203), so only the tunnel connect gets an
    // answer.
    undescribed.dropIncoming(0x0203, -1);
    TunnelingPort port;
    // A name left from an earlier server, preset to show that open clears it when no description
    // arrives.
    port.setProperty(keys::TunnelingDeviceName, std::string("an earlier server"));
    port.setIpAddress("127.0.0.1");
    port.setServerPort(undescribed.udpPort());
    port.setProperty(keys::NetworkInterface, std::string("127.0.0.1"));
    port.setDescriptionResponseTimeout(20);

    port.open();
    ASSERT_TRUE(port.isOpen());
    // Exactly one description request is sent; the port moves on to the connect without sending it
    // again.
    EXPECT_EQ(undescribed.received(0x0203).size(), 1u) << "one description request, then the connect";
    EXPECT_EQ(port.getProperty(keys::TunnelingDeviceName).convert<std::string>(), "");
    EXPECT_EQ(port.getIpAddress(), "127.0.0.1");
    // With no description, the tunnel address comes from what the test server returned on connect.
    EXPECT_EQ(port.getTunnelIndividualAddress(), 0x11F1);
    EXPECT_EQ(log.count("gave no description"), 1);
    port.close();
}

// Nothing answers at the address, at the default timings: one description wait (4 s) and one
// connect wait (3 s), then the failure names the address.
TEST(TunnelingPort, OpenOfAnAddressWhereNothingAnswersFailsWithinFifteenSeconds)
{
    // A bound socket that never reads or replies. Port 0 lets the system pick a free port, and
    // false turns off address reuse.
    Poco::Net::DatagramSocket silent;
    silent.bind(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    TunnelingPort port;
    port.setIpAddress("127.0.0.1");
    port.setServerPort(silent.address().port());
    port.setProperty(keys::NetworkInterface, std::string("127.0.0.1"));

    // A steady clock measures the elapsed time of open without being affected by wall-clock
    // changes.
    const auto start = std::chrono::steady_clock::now();
    try {
        port.open();
        FAIL() << "opened";
    } catch (const vormek::access::NoResponseLocalDeviceException& e) {
        EXPECT_EQ(e.message(), "Nothing answered at " + silent.address().toString() +
                                   ", neither the description request nor the connect request");
    }
    // The default waits add up to about 7 s, so a 15 s bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(port.isOpen());
}
