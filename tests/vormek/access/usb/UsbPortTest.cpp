// The USB port against simulated KNX USB interfaces: opening over cEMI and EMI1 and the neutral
// state after close, the refused EMI2-only interface, the device-feature edge cases (zero EMI
// types, wrong feature, silence, split and malformed answers), bus-state reports, an unplug in the
// middle of a session, the reports of one transfer on the wire, and telegrams that do not convert.
#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/usb/SupportedUsbDevices.h"
#include "access/usb/UsbPortKeys.h"
#include "support/HexBytes.h"
#include "support/PortProbes.h"
#include "support/device/SimulatedModule.h"
#include "support/usb/UsbFixture.h"

#include <Poco/Exception.h>

#include <atomic>
#include <thread>

namespace talvo::test {
namespace {

using vormek::access::KnxPort;
using vormek::access::KnxPacket;
using vormek::access::UsbPort;
using Bytes = std::vector<unsigned char>;

constexpr unsigned short CEmiServerObject = 8;
constexpr unsigned char PidCommMode = 52;

unsigned int uintProperty(const UsbPort& port, const std::string& key)
{
    return port.getProperty(key).convert<unsigned int>();
}

// The reports the host wrote, in order.
std::vector<SimulatedUsbInterface::Report> hostReports(const SimulatedUsbInterface& usb)
{
    std::vector<SimulatedUsbInterface::Report> reports;
    for (const auto& report : usb.getJournal())
        if (report.fromHost)
            reports.push_back(report);
    return reports;
}

// A cEMI L_Data.req from the interface to 1.1.5 carrying a property write with a long value.
Bytes longPropertyWrite(std::size_t valueSize)
{
    Bytes telegram = hexBytes("11 00 BC E0 00 00 11 05");
    telegram.push_back(static_cast<unsigned char>(5 + valueSize));
    const Bytes apdu = hexBytes("03 D7 00 3C 10 01");
    telegram.insert(telegram.end(), apdu.begin(), apdu.end());
    telegram.resize(telegram.size() + valueSize, 0x5A);
    return telegram;
}

class UsbPortTest : public UsbFixture
{
};

TEST_F(UsbPortTest, OpensOverCEmiAndLeavesTheInterfaceNeutral)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen()) << port->getProperty("last_error_message").toString();
    EXPECT_EQ(uintProperty(*port, "knx.protocol"), 4u);
    EXPECT_EQ(uintProperty(*port, "knx.layer"), 1u);
    EXPECT_EQ(port->getMaskVersion(), 0x07B0u);
    EXPECT_EQ(uintProperty(*port, "knx.knx_bus_state"), 2u);
    EXPECT_EQ(port->getVendorId(), 0x135Eu);
    EXPECT_EQ(port->getProductId(), 0x0024u);
    EXPECT_EQ(port->getManufacturerString(), "Simulated KNX");
    EXPECT_EQ(port->getProductString(), "KNX-USB Interface");
    EXPECT_EQ(port->getDescription(), "USB1 (TP) 1.1.255");
    EXPECT_EQ(usb.getActiveEmiType(), 3);
    EXPECT_EQ(usb.device().getProperty(CEmiServerObject, PidCommMode), Bytes{0x00});

    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(usb.device().getProperty(CEmiServerObject, PidCommMode), Bytes{0xFF});
}

TEST_F(UsbPortTest, SupportedEmiTypesBecomeTheProtocolsOffered)
{
    // EMI2 is dropped, none comes with EMI1; cEMI is chosen first.
    plug(OffersEmi1 | OffersEmi2 | OffersCEmi);
    plug(OffersCEmi);
    auto all = openPort(0);
    auto cemiOnly = openPort(1);
    EXPECT_EQ(uintProperty(*all, "knx.supported_protocols"), 0x15u);
    EXPECT_EQ(uintProperty(*all, "knx.protocol"), 4u);
    EXPECT_EQ(uintProperty(*cemiOnly, "knx.supported_protocols"), 0x04u);
}

TEST_F(UsbPortTest, OpensOverEmi1AndSwitchesTheEmiTypeOffWhenClosed)
{
    SimulatedUsbInterface& usb = plug(OffersEmi1);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen()) << port->getProperty("last_error_message").toString();
    EXPECT_EQ(uintProperty(*port, "knx.protocol"), 1u);
    EXPECT_EQ(uintProperty(*port, "knx.supported_protocols"), 0x11u);
    EXPECT_EQ(uintProperty(*port, "knx.supported_layers"), 3u);
    EXPECT_EQ(port->getMaskVersion(), 0x0705u);
    EXPECT_EQ(port->getManufacturerId(), 0x00C5u);
    EXPECT_EQ(usb.getActiveEmiType(), 1);
    EXPECT_EQ(usb.device().getProtocol(), 1u);

    port->close();
    EXPECT_EQ(usb.getActiveEmiType(), 0);
}

TEST_F(UsbPortTest, Emi2OnlyInterfaceFailsTheOpenAndIsLeftClosed)
{
    SimulatedUsbInterface& usb = plug(OffersEmi2);
    auto port = openPort();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(uintProperty(*port, "last_error_code"), 0x1023u);
    EXPECT_NE(port->getProperty("last_error_message").toString().find("supported protocols 0"), std::string::npos);
    EXPECT_EQ(port->getDescription(), "USB1");
    // Nothing of the failed open stays open: the interface sees its end closed.
    EXPECT_TRUE(usb.waitForOpenEnds(0));
}

TEST_F(UsbPortTest, ZeroEmiTypesAreReadFourTimesAndALaterOpenWorks)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    usb.setZeroEmiTypes(true);
    LogCapture log("vormek.access.UsbPort");
    auto port = openPort();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(usb.getFeatureReads(UsbPort::FeatureSupportedEmiTypes), 4u);
    EXPECT_EQ(log.count("Warning! Rcvd supported protocols is 0. Try it again."), 3);
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR), std::vector<std::string>{"rcvd supported protocols is 0"});

    usb.setZeroEmiTypes(false);
    port->open(0);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(UsbPortTest, SilentInterfaceTimesOutAndALaterOpenWorks)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    usb.setSilent(true);
    auto port = openPort();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->getProperty("last_error_message").toString(), "Timeout");

    usb.setSilent(false);
    port->open(0);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(UsbPortTest, FeatureEdgeCases)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());

    // Answers split over several reports, with malformed reports before each, still arrive.
    usb.setMultiReportAnswers(true);
    usb.setMalformedReports(true);
    Bytes value;
    port->readFeature(UsbPort::FeatureDeviceDescriptorType0, value);
    EXPECT_EQ(value, hexBytes("07 B0"));

    usb.setMultiReportAnswers(false);
    usb.setMalformedReports(false);
    usb.setWrongFeatureId(true);
    EXPECT_THROW(port->readFeature(UsbPort::FeatureActiveEmiType, value), vormek::access::AccessPortException);
    EXPECT_EQ(uintProperty(*port, "last_error_code"), 0x1000u);

    port->close();
    Bytes unchanged{0x42};
    LogCapture log("vormek.access.UsbPort");
    port->readFeature(UsbPort::FeatureActiveEmiType, unchanged);
    EXPECT_EQ(unchanged, Bytes{0x42});
    EXPECT_EQ(log.texts(), std::vector<std::string>{"readFeature but transport is not open. Ignore it"});
}

// Without the descriptor feature the mask version comes from the interface's device object; when
// that read fails too, a cEMI interface is taken for the usual mask version of its medium, and an
// unknown medium leaves the failure standing.
TEST_F(UsbPortTest, MaskVersionFallsBackToTheDeviceObjectThenToTheMedium)
{
    constexpr unsigned short DeviceObject = 0;
    constexpr unsigned char PidDeviceDescriptor = 83;
    constexpr unsigned char PidMediumType = 51;
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());
    usb.setFeatureUnanswered(UsbPort::FeatureDeviceDescriptorType0, true);

    usb.device().setMaskVersion(0x07B1);
    EXPECT_EQ(port->readMaskVersion(), 0x07B1u) << "from the device object";

    usb.device().removeProperty(DeviceObject, PidDeviceDescriptor);
    struct Case
    {
        Bytes medium;
        unsigned int assumed;
    };
    for (const Case& c : {Case{{0x00, 0x02}, 0x0310}, Case{{0x00, 0x10}, 0x2310}, Case{{0x00, 0x20}, 0}}) {
        SCOPED_TRACE(c.medium[1]);
        usb.device().setProperty(CEmiServerObject, PidMediumType, c.medium);
        port->readMediaTypes();
        if (c.assumed != 0)
            EXPECT_EQ(port->readMaskVersion(), c.assumed);
        else
            EXPECT_THROW(port->readMaskVersion(), Poco::Exception) << "an unknown medium gives no mask version";
    }
}

// The maker's product with the slow feature answers gets 2000 ms, any other interface 1000 ms;
// while that product is not known, every interface gets 1000 ms.
TEST(UsbFeatureTimeout, OnlyTheMakersSlowProductWaitsLonger)
{
    using vormek::access::deviceFeatureTimeoutMs;
    using vormek::access::MakerVendorId;
    constexpr unsigned int Slow = 0x1234;
    EXPECT_EQ(deviceFeatureTimeoutMs(MakerVendorId, Slow, Slow), 2000u);
    EXPECT_EQ(deviceFeatureTimeoutMs(MakerVendorId, Slow + 1, Slow), 1000u);
    EXPECT_EQ(deviceFeatureTimeoutMs(MakerVendorId + 1, Slow, Slow), 1000u) << "another maker's product";
    EXPECT_EQ(deviceFeatureTimeoutMs(MakerVendorId, Slow, std::nullopt), 1000u);
    EXPECT_EQ(deviceFeatureTimeoutMs(MakerVendorId, Slow), 1000u) << "the table names no slow product yet";
}

TEST_F(UsbPortTest, BusStateFollowsTheInterfacesReports)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());
    ConnectorProbe probe(*port);
    // The open announced the bus it read; that event may still be on its way to the probe, so the
    // reports' events are counted from what the open left.
    ASSERT_TRUE(probe.settle());
    const int connectedBefore = probe.countEvent(KnxPort::KnxBusConnectedEvent);
    const int disconnectedBefore = probe.countEvent(KnxPort::KnxBusDisconnectedEvent);
    usb.setBusConnected(false);
    ASSERT_TRUE(probe.waitForEvent(KnxPort::KnxBusDisconnectedEvent, disconnectedBefore + 1));
    EXPECT_EQ(uintProperty(*port, "knx.knx_bus_state"), 1u);
    usb.setBusConnected(false);
    usb.setBusConnected(true);
    ASSERT_TRUE(probe.waitForEvent(KnxPort::KnxBusConnectedEvent, connectedBefore + 1));
    EXPECT_EQ(uintProperty(*port, "knx.knx_bus_state"), 2u);
    EXPECT_EQ(probe.countEvent(KnxPort::KnxBusDisconnectedEvent), disconnectedBefore + 1);
}

TEST_F(UsbPortTest, UnplugEndsTheSessionAndTheInterfaceComesBackUnderANewNode)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    LogCapture log("vormek.access.UsbPort");  // before the receive worker starts
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());
    const std::string firstNode = usb.node();
    ConnectorProbe probe(*port);

    usb.unplug();
    ASSERT_TRUE(probe.waitForEvent(5));
    EXPECT_TRUE(log.waitFor("Error in rxImpl, I/O error: Interface not connected"));
    const auto packet = std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 11 05 01 00 80"));
    try {
        port->send(packet);
        ADD_FAILURE() << "the send went through";
    } catch (const Poco::IOException& e) {
        EXPECT_EQ(e.displayText(), "I/O error: Interface not connected");
    }
    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(log.count("Warning ignore error while closing, I/O error: Interface not connected"), 1);

    std::vector<vormek::utility::PropertyCollection> found;
    EXPECT_EQ(vormek::access::UsbPortEnumerator::enumerate("knx.usb", found, false), 0u);
    usb.plug();
    EXPECT_NE(usb.node(), firstNode);
    port = openPort();
    EXPECT_TRUE(port->isOpen());
}

TEST_F(UsbPortTest, ReportsOfATransferLeaveBackToBack)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    SimulatedModule module(0x1105);
    usb.line().attach(module);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());
    usb.clearJournal();

    std::atomic<bool> sending{true};
    std::thread reader([&] {
        Bytes value;
        while (sending)
            port->readFeature(UsbPort::FeatureBusConnectionStatus, value);
    });
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(longPropertyWrite(100))));
    sending = false;
    reader.join();

    int transfers = 0;
    bool inside = false;
    for (const auto& report : hostReports(usb)) {
        const unsigned char type = report.bytes[1] & 0x0F;
        if (inside) {
            EXPECT_TRUE(type == 4 || type == 6) << "a report got between the reports of a transfer";
        }
        inside = type == 5 || (inside && type == 4);
        transfers += type == 5 ? 1 : 0;
    }
    EXPECT_EQ(transfers, 10);
    EXPECT_GT(usb.getFeatureReads(UsbPort::FeatureBusConnectionStatus), 1u);
}

TEST_F(UsbPortTest, TelegramsThatDoNotConvertToEmi1AreRefusedOrDropped)
{
    SimulatedUsbInterface& usb = plug(OffersEmi1);
    auto port = openPort();
    ASSERT_TRUE(port->isOpen());
    usb.clearJournal();

    // A cEMI local management request has no EMI1 form.
    EXPECT_THROW(port->send(std::make_shared<KnxPacket>(hexBytes("FC 00 08 01 34 10 01"))),
        vormek::access::InvalidTelegramException);
    EXPECT_TRUE(hostReports(usb).empty());

    ConnectorProbe probe(*port);
    ASSERT_TRUE(probe.settle());  // what the open reported is delivered first
    const std::size_t before = probe.packets().size();
    const int receivedBefore = probe.countPackets(0);
    usb.sendTelegram(hexBytes("49 0B 12"));  // a bus monitor indication cut short
    usb.sendTelegram(hexBytes("49 B0 11 05 11 FF 61 00 80"));
    ASSERT_TRUE(probe.waitForPackets(0, receivedBefore + 1));
    ASSERT_TRUE(probe.settle());
    std::vector<Bytes> received;
    const auto packets = probe.packets();
    for (std::size_t i = before; i < packets.size(); ++i)
        if (packets[i].second == 0 && vormek::access::toKnxPacket(packets[i].first, false))
            received.push_back(packets[i].first->getBuffer());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].front(), 0x29);
}

}  // namespace
}  // namespace talvo::test
