// The KNX port over a fake interface: its property table and user-level writes, the cached device
// values, the choice of protocol and layer, the receive path, the bus state and the
// re-initialisation after a local reset.
#include "support/FakePort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "stack/core/KnxStack.h"
#include "support/PortProbes.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

using namespace vormek::access;
using talvo::test::ConnectorProbe;
using talvo::test::FakePort;
using talvo::test::LogCapture;
using Bytes = std::vector<unsigned char>;

namespace {

// Returns the texts of the enum items registered for the key, in the order getEnumItems gives
// them. A key with no items gives an empty vector.
std::vector<std::string> enumTexts(const KnxPort& port, const std::string& key)
{
    vormek::utility::EnumItems items;
    vormek::utility::getEnumItems(port, key, items);
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.first);
    return texts;
}

// Passes only when the action throws E with exactly this code and message. An exception of another
// type escapes and fails the test, and an action that does not throw reaches FAIL. The message is
// the bare detail, not the display text: the NoPreferredProtocolFoundException expected with
// "supported protocols 16" shows up in last_error_message as "No preferred protocol found:
// supported protocols 16".
template <typename E>
void expectFailure(const std::function<void()>& action, unsigned int code, const std::string& message)
{
    try {
        action();
        FAIL() << "expected " << message;
    } catch (const E& e) {
        EXPECT_EQ(static_cast<unsigned int>(e.code()), code);
        EXPECT_EQ(e.message(), message);
    }
}

// Checks the table a fresh port has before any open. Fixed defaults, attributes and enum lists are
// present, while the values read from the interface are not yet installed.
TEST(KnxPortProperties, TableAtStart)
{
    FakePort port;
    EXPECT_EQ(port.getPortType(), "KnxPort");
    EXPECT_EQ(port.getPortId(), 0);
    EXPECT_EQ(port.getProperty("knx.l_data_confirm_timeout").convert<unsigned int>(), 1000u);
    EXPECT_TRUE(port.getProperty("knx.auto_reinitialize_after_reset").convert<bool>());
    EXPECT_TRUE(port.isFilterRfDomainAddress());
    EXPECT_FALSE(port.isLazyConfirm());
    EXPECT_EQ(port.getProperty("knx.knx_bus_state").convert<unsigned int>(), 0u);
    for (const char* key : {"knx.protocol", "knx.layer", "knx.mask_version", "knx.serial_number", "knx.max_apdu_length"})
        EXPECT_FALSE(port.hasProperty(key)) << key;

    EXPECT_TRUE(vormek::utility::isReadOnly(port, "knx.serial_number"));
    EXPECT_TRUE(vormek::utility::isReadOnly(port, "knx.manufacturer_id"));
    EXPECT_FALSE(vormek::utility::isVisible(port, "knx.filter_rf_domain_address"));
    EXPECT_EQ(vormek::utility::getWriteableMode(port, "knx.individual_address", 3), 2);
    EXPECT_EQ(vormek::utility::getWriteableMode(port, "knx.keyring_id", 3), 1);
    EXPECT_EQ(vormek::utility::getDescription(port, "knx.l_data_confirm_timeout"), "L-Data.con Timeout (ms)");

    EXPECT_EQ(enumTexts(port, "knx.knx_bus_state"), (std::vector<std::string>{"Unknown", "Disconnected", "Connected"}));
    EXPECT_EQ(enumTexts(port, "knx.protocol"), (std::vector<std::string>{"EMI 1", "EMI 2", "cEMI"}));
    EXPECT_EQ(enumTexts(port, "knx.layer"),
              (std::vector<std::string>{"Link Layer", "Busmon", "Raw", "Transport Layer Local"}));
    EXPECT_FALSE(enumTexts(port, "knx.mask_version").empty());

    std::vector<std::string> layerFlags;
    vormek::utility::getFlags(port, "knx.supported_layers", layerFlags);
    // Flag i names the layer value 1 << i. Index 5, Transport Layer Local, is the 32 that
    // setTransportLayerLocal switches to, and index 15, None, is the 0x8000 for which selectLayer
    // finds no preferred layer. Unused bit positions, such as index 3, have an empty text.
    ASSERT_EQ(layerFlags.size(), 25u);
    EXPECT_EQ(layerFlags.front(), "Link Layer");
    EXPECT_EQ(layerFlags[5], "Transport Layer Local");
    EXPECT_EQ(layerFlags[15], "None");
    EXPECT_EQ(layerFlags.back(), "Brannholt KIVO");
    EXPECT_EQ(layerFlags[3], "");

    std::set<std::string> keys;
    port.getConfigurationKeys(keys);
    EXPECT_EQ(keys.size(), 9u);
    EXPECT_NE(port.getKnxStack(), nullptr);
    EXPECT_FALSE(port.isListed());
}

// resetProperties drops values set since construction, such as the mask version and lazy confirm.
// It then rebuilds the defaults, including the base port's port.id and the KnxPort type.
TEST(KnxPortProperties, ResetRebuildsTheTable)
{
    FakePort port;
    port.setProperty("knx.mask_version", 0x07B0u);
    port.setProperty("knx.lazy_confirm", true);
    port.resetProperties();
    EXPECT_FALSE(port.hasProperty("knx.mask_version"));
    EXPECT_FALSE(port.isLazyConfirm());
    EXPECT_EQ(port.getPortType(), "KnxPort");
    EXPECT_TRUE(port.hasProperty("port.id"));
}

// User-level writes check the attributes. Each read-only key throws a Poco::Exception with code 0
// and leaves the property absent, an empty Var is refused during conversion, and writable keys
// take the new value.
TEST(KnxPortProperties, UserWritesHonourReadOnly)
{
    FakePort port;
    expectFailure<Poco::Exception>([&] { port.writeProperty("knx.max_apdu_length", 55u); }, 0,
                                   "The property knx.max_apdu_length is read only");
    // The interface's identity is never changed on a user's request while it is marked read-only.
    expectFailure<Poco::Exception>([&] { port.writeProperty("knx.serial_number", Bytes{1, 2, 3, 4, 5, 6}); }, 0,
                                   "The property knx.serial_number is read only");
    expectFailure<Poco::Exception>([&] { port.writeProperty("knx.manufacturer_id", 0x00C5u); }, 0,
                                   "The property knx.manufacturer_id is read only");
    EXPECT_FALSE(port.hasProperty("knx.serial_number"));
    EXPECT_FALSE(port.hasProperty("knx.manufacturer_id"));

    expectFailure<Poco::InvalidAccessException>([&] { port.writeProperty("knx.keyring_id", Poco::Dynamic::Var()); }, 0,
                                                "Can not convert empty value.");
    EXPECT_EQ(port.getProperty("knx.keyring_id").convert<std::string>(), "");
    port.writeProperty("knx.keyring_id", std::string("project"));
    EXPECT_EQ(port.getProperty("knx.keyring_id").convert<std::string>(), "project");
    // clearSecurityProperties returns the keyring id to the empty string it had at start.
    port.clearSecurityProperties();
    EXPECT_EQ(port.getProperty("knx.keyring_id").convert<std::string>(), "");

    port.writeProperty("knx.lazy_confirm", true);
    EXPECT_TRUE(port.isLazyConfirm());
}

// A getter whose property is empty reads through the device once and stores the result; what it
// reads depends on the protocol and the mask version.
TEST(KnxPortValues, GettersReadOnlyWhileEmpty)
{
    FakePort port;
    port.maskVersion = 0x2311;  // medium RF
    // With protocol 1, getLayer answers 0 without reading and without storing knx.layer. After
    // switching to 4, the first call reads and the second uses the stored 1.
    port.setProperty("knx.protocol", 1u);
    EXPECT_EQ(port.getLayer(), 0u) << "the layer is asked only over cEMI";
    EXPECT_EQ(port.layerReads(), 0);
    EXPECT_FALSE(port.hasProperty("knx.layer"));

    // No media-type read happens here: 0x2311 gives RF, stored as an unsigned short 0x10. This
    // costs one mask-version read, and that value is cached too, so the later getMaskVersion does
    // not read again.
    EXPECT_EQ(port.getMediaTypes(), 0x10) << "derived from the mask version's medium";
    EXPECT_EQ(port.mediaTypesReads(), 0);
    EXPECT_EQ(port.getMaskVersion(), 0x2311u);
    EXPECT_EQ(port.maskVersionReads(), 1);
    EXPECT_EQ(port.getMediaTypesText(), "RF");
    EXPECT_EQ(port.getProperty("knx.media_types").type(), typeid(unsigned short));

    port.setProperty("knx.protocol", 4u);
    EXPECT_EQ(port.getLayer(), 1u);
    EXPECT_EQ(port.getLayer(), 1u);
    EXPECT_EQ(port.layerReads(), 1);
}

// When reading the media types fails over protocol 4, the medium is taken from the mask version
// instead. 0x57B0 gives 0x20, which is stored, and the fallback is logged once.
TEST(KnxPortValues, MediaTypesFallBackToTheMaskVersion)
{
    FakePort port;
    port.setProperty("knx.protocol", 4u);
    port.mediaTypesFail = true;
    port.maskVersion = 0x57B0;  // medium IP
    LogCapture log("knx.access.KnxPort");
    EXPECT_EQ(port.getMediaTypes(), 0x20);
    EXPECT_EQ(port.getProperty("knx.media_types").convert<unsigned int>(), 0x20u);
    EXPECT_EQ(log.count("getMediaTypes failed, getting media types from the mask version"), 1);
}

// With no knx.protocol yet, getProtocol reads it from the device and installs it as an unsigned
// int.
TEST(KnxPortValues, ProtocolIsInstalledWhenReadFirst)
{
    FakePort port;
    port.protocolReadBack = 2;
    EXPECT_EQ(port.getProtocol(), 2u);
    EXPECT_EQ(port.getProperty("knx.protocol").type(), typeid(unsigned int));
}

// Makes every max-APDU read fail as if another client held the device management connection.
class BusyDeviceManagementPort : public FakePort
{
public:
    unsigned int readMaxApduLength() override { throw DeviceManagementAlreadyOpenException(); }
};

// The failure is not cached. 15 is returned and logged with the exception's message in
// parentheses, and the property stays absent so the next call reads again.
TEST(KnxPortValues, MaxApduLengthWhileDeviceManagementIsBusy)
{
    BusyDeviceManagementPort port;
    LogCapture log("knx.access.KnxPort");
    EXPECT_EQ(port.getMaxApduLength(), 15u);
    EXPECT_FALSE(port.hasProperty("knx.max_apdu_length")) << "read again next time";
    EXPECT_EQ(log.count("Reading max APDU length failed (Device management connection already used by other client), "
                        "use standard value (15)"),
              1);
}

// 0x10000 is one past the largest 16-bit value; it throws RangeException and nothing is stored.
TEST(KnxPortValues, ManufacturerIdMustFitSixteenBits)
{
    FakePort port;
    EXPECT_THROW(port.setManufacturerId(0x10000), Poco::RangeException);
    EXPECT_FALSE(port.hasProperty("knx.manufacturer_id"));
}

// selectProtocol picks from the supported bit mask: 3 (1|2) gives 1, 6 (2|4) gives 4, 2 gives 2
// and 7 gives 4, so in these cases 4 wins whenever present and 1 beats 2. Masks 16 and 0 give no
// choice; they throw 0x1023 naming the mask and also set last_error_code.
TEST(KnxPortSetup, ProtocolChoice)
{
    struct Case {
        unsigned int supported;
        unsigned int chosen;
    };
    for (const Case& c : {Case{3, 1}, Case{6, 4}, Case{2, 2}, Case{7, 4}}) {
        FakePort port;
        port.supportedProtocols = c.supported;
        port.selectProtocol();
        EXPECT_EQ(port.getProperty("knx.protocol").convert<unsigned int>(), c.chosen) << c.supported;
    }
    for (const unsigned int supported : {16u, 0u}) {
        FakePort port;
        port.supportedProtocols = supported;
        expectFailure<NoPreferredProtocolFoundException>([&] { port.selectProtocol(); }, 0x1023,
                                                         "supported protocols " + std::to_string(supported));
        EXPECT_EQ(port.getProperty("last_error_code").convert<unsigned int>(), 0x1023u);
    }
}

// selectLayer works the same way: 6 (2|4) gives 2, 0x21 (1|32) gives 1 and 4 gives 4. 0x8000 alone
// gives no choice and throws 0x1024, with the mask shown in decimal.
TEST(KnxPortSetup, LayerChoice)
{
    struct Case {
        unsigned int supported;
        unsigned int chosen;
    };
    for (const Case& c : {Case{6, 2}, Case{0x21, 1}, Case{4, 4}}) {
        FakePort port;
        port.supportedLayers = c.supported;
        port.selectLayer();
        EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), c.chosen) << c.supported;
    }
    FakePort port;
    port.supportedLayers = 0x8000;
    expectFailure<NoPreferredLayerFoundException>([&] { port.selectLayer(); }, 0x1024, "supported layers 32768");
}

TEST(KnxPortSetup, ProtocolAndLayerChecks)
{
    FakePort port;
    port.supportedProtocols = 5;
    // With supported mask 5, protocols 2 and 0 are refused with 0x1004 before anything is written,
    // since the write record later holds only 1 and 4.
    expectFailure<UnsupportedProtocolException>([&] { port.setProtocol(2); }, 0x1004, "2");
    expectFailure<UnsupportedProtocolException>([&] { port.setProtocol(0); }, 0x1004, "0");
    port.setProtocol(1);
    port.protocolReadBack = 1;
    // The protocol is written first and then read back. Writing 4 while the device answers 1
    // throws 0x1006, both writes appear in the record, and the property keeps 1.
    expectFailure<ProtocolWriteValidationException>([&] { port.setProtocol(4); }, 0x1006, "write 4, read 1");
    EXPECT_EQ(port.getProperty("knx.protocol").convert<unsigned int>(), 1u) << "the old protocol stays";
    EXPECT_EQ(port.writtenProtocols(), (std::vector<unsigned int>{1, 4}));

    port.supportedLayers = 7;
    // With supported mask 7, layer 3 is accepted while 0 and 8 are refused with 0x1005.
    port.setLayer(3);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 3u);
    expectFailure<UnsupportedLayerException>([&] { port.setLayer(0); }, 0x1005, "0");
    expectFailure<UnsupportedLayerException>([&] { port.setLayer(8); }, 0x1005, "8");

    // A failing layer write propagates its IOException, puts the previous layer back and leaves
    // the exception's display text in last_error_message.
    port.failLayerWrites(true);
    EXPECT_THROW(port.setLayer(1), Poco::IOException);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 3u) << "the previous layer is restored";
    EXPECT_EQ(port.getProperty("last_error_message").convert<std::string>(), "I/O error: layer write failed");

    // A port that never had a layer is put back to 0, so knx.layer exists afterwards.
    FakePort fresh;
    fresh.failLayerWrites(true);
    EXPECT_THROW(fresh.setLayer(1), Poco::IOException);
    EXPECT_EQ(fresh.getProperty("knx.layer").convert<unsigned int>(), 0u) << "an empty layer becomes 0";
}

TEST(KnxPortSetup, TransportLayerLocalSwitch)
{
    FakePort port;
    expectFailure<AccessPortException>([&] { port.setTransportLayerLocal(true); }, 0x1005,
                                       "cEMI Local Transport Layer is not supported");

    // Switching the local transport layer on writes layer 32, and switching it off writes back the
    // layer held before, here 1. The record therefore shows the setLayer call followed by the two
    // switches.
    FakePort local;
    local.supportedLayers = 1 | 32;
    local.setProtocol(4);
    local.setLayer(1);
    local.setTransportLayerLocal(true);
    EXPECT_EQ(local.getLayer(), 32u);
    local.setTransportLayerLocal(false);
    EXPECT_EQ(local.getLayer(), 1u);
    EXPECT_EQ(local.writtenLayers(), (std::vector<unsigned int>{1, 32, 1}));
}

// A default open installs protocol 4, layer 1, media type 2 and max APDU length 55. No domain
// address or serial number is stored and the filter stays hidden. Afterwards the enum lists offer
// only cEMI and three layers.
TEST(KnxPortOpen, TpInterface)
{
    FakePort port;
    port.open();
    EXPECT_EQ(port.getProperty("knx.protocol").convert<unsigned int>(), 4u);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 1u);
    EXPECT_EQ(port.getProperty("knx.media_types").convert<unsigned int>(), 2u);
    EXPECT_EQ(port.getProperty("knx.max_apdu_length").convert<unsigned int>(), 55u);
    EXPECT_FALSE(port.getProperty("knx.is_tll_supported").convert<bool>());
    EXPECT_FALSE(port.hasProperty("knx.rf_domain_address"));
    EXPECT_FALSE(port.hasProperty("knx.serial_number"));
    EXPECT_FALSE(vormek::utility::isVisible(port, "knx.filter_rf_domain_address"));
    EXPECT_EQ(enumTexts(port, "knx.protocol"), (std::vector<std::string>{"cEMI"}));
    EXPECT_EQ(enumTexts(port, "knx.layer"), (std::vector<std::string>{"Link Layer", "Busmon", "Raw"}));
}

// With media 0x10 the open reads the domain address again, replacing the 9s set beforehand. It
// also reads the serial number and makes the filter property visible.
TEST(KnxPortOpen, RfInterfaceReadsItsDomainAnew)
{
    FakePort port;
    port.mediaTypes = 0x10;
    port.setProperty("knx.rf_domain_address", Bytes{9, 9, 9, 9, 9, 9});
    port.open();
    EXPECT_EQ(port.getRfDomainAddress(), port.rfDomainAddress);
    EXPECT_EQ(port.getSerialNumber(), port.serialNumber);
    EXPECT_TRUE(vormek::utility::isVisible(port, "knx.filter_rf_domain_address"));
}

// A failed open leaves the port closed and records the exception's display text.
TEST(KnxPortOpen, FailureIsReportedAsLastError)
{
    FakePort port;
    port.supportedProtocols = 16;
    EXPECT_THROW(port.open(), NoPreferredProtocolFoundException);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.getProperty("last_error_message").convert<std::string>(),
              "No preferred protocol found: supported protocols 16");
}

// Receive path, bus state and re-initialisation run on an open port, whose notifications are on.
class OpenFakePort : public ::testing::Test
{
protected:
    // Turns re-initialisation after reset off before opening, so reset indications cause no layer
    // writes unless a test turns it back on.
    void SetUp() override
    {
        port.setProperty("knx.auto_reinitialize_after_reset", false);
        port.open();
    }

    void receive(const Bytes& bytes) { port.notifyRx(std::make_shared<KnxPacket>(bytes)); }

    FakePort port;
    // Declared after port, so the probe attaches to a constructed port and is destroyed before it.
    ConnectorProbe probe{port};
};

// Every packet raises KnxPacketReceivedEvent, but only the one-byte 0xF0 counts as a reset: the
// two-byte packet starting with 0xF0 adds no second LocalDeviceResetEvent. Each recognised
// indication is logged once.
TEST_F(OpenFakePort, IndicationsOfTheInterface)
{
    LogCapture log("knx.access.KnxPort");
    receive({0xF0});
    receive({0xF0, 0x00});
    receive({0xD5, 0x00});
    receive({0xD7});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countEvent(KnxPort::LocalDeviceResetEvent), 1);
    EXPECT_EQ(probe.countEvent(KnxPort::ConnectIndEvent), 1);
    EXPECT_EQ(probe.countEvent(KnxPort::DisconnectIndEvent), 1);
    EXPECT_EQ(probe.countEvent(KnxPort::KnxPacketReceivedEvent), 4);
    EXPECT_EQ(log.count("Received a Reset.ind"), 1);
    EXPECT_EQ(log.count("Received a Connect.ind"), 1);
    EXPECT_EQ(log.count("Received a Disconnect.ind"), 1);
}

// The very same packet object reaches the port's queue, the stack's queue and the probe, and the
// received event follows.
TEST_F(OpenFakePort, ReceivedPacketsReachQueuesListenersAndStack)
{
    vormek::connector::ScopedQueueConnectorRxQueue portQueue(port);
    vormek::connector::ScopedQueueConnectorRxQueue stackQueue(*port.getKnxStack());
    const auto packet = std::make_shared<KnxPacket>(Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81});
    port.notifyRx(packet);
    EXPECT_EQ(portQueue.receive(1000).get(), packet.get());
    EXPECT_EQ(stackQueue.receive(1000).get(), packet.get());
    ASSERT_TRUE(probe.waitForPackets(vormek::connector::Packet::Received, 1));
    EXPECT_TRUE(probe.waitForEvent(KnxPort::KnxPacketReceivedEvent));
}

// Transport frames reach the port's users only after setRouteTransportPacket(true). Then the
// receive and the send notification each give one packet, and neither counts as a received KNX
// packet.
TEST_F(OpenFakePort, TransportPacketsOnlyWhenRouted)
{
    const auto frame = std::make_shared<KnxNetIpPacket>(Bytes{0x06, 0x10, 0x04, 0x20, 0x00, 0x06});
    port.notifyTransportRx(frame);
    port.notifyTransportTx(frame);
    ASSERT_TRUE(probe.settle());
    EXPECT_TRUE(probe.packets().empty());

    port.setRouteTransportPacket(true);
    port.notifyTransportRx(frame);
    port.notifyTransportTx(frame);
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countPackets(0), 1);
    EXPECT_EQ(probe.countPackets(1), 1);
    EXPECT_EQ(probe.countEvent(KnxPort::KnxPacketReceivedEvent), 0);
}

// Only changes raise events. States 2, 2, 1, 0, 2 give events 6, 7, 6: the repeated 2 gives none,
// and 0 gives neither 6 nor 7. The last state written is kept.
TEST_F(OpenFakePort, BusStateChangesRaiseEvents)
{
    for (const unsigned int state : {2u, 2u, 1u, 0u, 2u})
        port.setKnxBusState(state);
    ASSERT_TRUE(probe.settle());
    std::vector<unsigned long> busEvents;
    for (const unsigned long code : probe.events())
        if (code == 6 || code == 7)
            busEvents.push_back(code);
    EXPECT_EQ(busEvents, (std::vector<unsigned long>{6, 7, 6}));
    EXPECT_EQ(port.getProperty("knx.knx_bus_state").convert<unsigned int>(), 2u);
}

// With auto re-initialisation off, repeated resets leave only the layer write of the open.
TEST_F(OpenFakePort, ResetWithoutAutoReinitialisationWritesNothing)
{
    receive({0xF0});
    receive({0xF0});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(port.writtenLayers(), (std::vector<unsigned int>{1})) << "only the open's layer write";
}

TEST_F(OpenFakePort, ResetReinitialisesTheLayerOnce)
{
    LogCapture log("knx.access.KnxPort");
    LogCapture connectorLog("vormek.connector.Connector");
    port.setProperty("knx.auto_reinitialize_after_reset", true);
    // Holding the layer writes keeps the first re-initialisation running. The second reset is sent
    // only after that write has started, so it meets a busy task and is skipped.
    port.holdLayerWrites();
    receive({0xF0});
    // Two writes: the open's, and the re-initialisation's, which is now held.
    ASSERT_TRUE(port.waitForLayerWrites(2));
    receive({0xF0});
    ASSERT_TRUE(log.waitFor("KnxPort::onEvent(): Skip additional LocalDeviceReset event"));
    port.release();
    ASSERT_TRUE(connectorLog.waitFor("... reinitializeAfterReset done"));
    EXPECT_EQ(port.writtenLayers(), (std::vector<unsigned int>{1, 1})) << "the open's write, then one more";
    EXPECT_EQ(log.count("Try to reinitialize layer after reset"), 1);

    // Once the re-initialisation has ended, a later reset starts the next one. The task marks
    // itself idle just after its last log line, so a reset may still come too early and be
    // skipped; resets are sent one at a time until one is taken, and then no more.
    const std::string skipped = "Skip additional LocalDeviceReset event";
    for (int round = 0; round < 1000; ++round) {
        const int skippedBefore = log.count(skipped);
        receive({0xF0});
        ASSERT_TRUE(probe.settle()) << "the reset has been handled";
        // An unchanged skip count means this reset was taken, so the loop ends there; 1000 rounds
        // bound the retries.
        if (log.count(skipped) == skippedBefore)
            break;
    }
    // Waits for the second completion line, the one belonging to the reset just taken.
    ASSERT_TRUE(connectorLog.waitFor("... reinitializeAfterReset done", 2));
    EXPECT_EQ(port.writtenLayers(), (std::vector<unsigned int>{1, 1, 1}));
    EXPECT_EQ(log.count("Try to reinitialize layer after reset"), 2);
}

// The re-initialisation's failure does not reach the test through receive. It is logged instead,
// with the exception's text appearing exactly once.
TEST_F(OpenFakePort, ReinitialisationFailureIsLogged)
{
    LogCapture log("knx.access.KnxPort");
    port.setProperty("knx.auto_reinitialize_after_reset", true);
    port.failLayerWrites(true);
    receive({0xF0});
    ASSERT_TRUE(log.waitFor("KnxPort::onEvent(): reinitial lambda"));
    EXPECT_EQ(log.count("layer write failed"), 1);
}

}  // namespace
