// The KNX port with its local device management over a scripted interface that speaks the real
// cEMI and EMI1 telegrams: the send confirmation, the receive path, the maximal APDU length, the
// local transport layer and the re-initialisation after a reset, end to end. (The open sequence
// over each protocol is covered with the local device management's tests.)
#include "support/PortProbes.h"
#include "support/ScriptedPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "knx/EmiConversion.h"
#include "stack/core/KnxStack.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vormek::access;
using talvo::test::ConnectorProbe;
using talvo::test::LogCapture;
using talvo::test::ScriptedInterface;
using talvo::test::ScriptedPort;
using Bytes = std::vector<unsigned char>;

namespace {

// cEMI interface objects and properties.
constexpr unsigned short DeviceObject = 0;
constexpr unsigned short CEmiServerObject = 8;
constexpr unsigned char PidSerialNumber = 11;
constexpr unsigned char PidMediumType = 51;
constexpr unsigned char PidCommMode = 52;
constexpr unsigned char PidMaxApduLength = 56;
constexpr unsigned char PidRfDomainAddress = 82;

const Bytes OwnDomain{0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6};
const Bytes OtherDomain{0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6};
const Bytes SerialNumber{0x00, 0xC5, 0x01, 0x02, 0x03, 0x04};

// L_Data.req to the group 1/2/1 with A_GroupValue_Write 1.
const Bytes GroupWrite{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81};

// An RF L_Data.ind of the given domain.
Bytes rfIndication(const Bytes& domain)
{
    Bytes bytes{0x29, 0x0A, 0x02, 0x08, 0x00};
    bytes.insert(bytes.end(), domain.begin(), domain.end());
    bytes.insert(bytes.end(), {0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81});
    return bytes;
}

// A cEMI interface with the properties the open sequence reads.
void prepareCEmi(ScriptedInterface& interface, unsigned short mediaTypes, unsigned short maxApduLength)
{
    interface.setMaskVersion(mediaTypes == 0x10 ? 0x27B0 : 0x07B0);
    interface.setProperty(CEmiServerObject, PidCommMode, {0x00});
    interface.setProperty(CEmiServerObject, PidMediumType,
                          {static_cast<unsigned char>(mediaTypes >> 8), static_cast<unsigned char>(mediaTypes)});
    interface.setProperty(DeviceObject, PidMaxApduLength,
                          {static_cast<unsigned char>(maxApduLength >> 8), static_cast<unsigned char>(maxApduLength)});
    interface.setProperty(DeviceObject, PidSerialNumber, SerialNumber);
    interface.setProperty(DeviceObject, PidRfDomainAddress, OwnDomain);
}

// The values the cEMI interface was asked to write into PID_COMM_MODE, in order.
std::vector<unsigned char> commModeWrites(const ScriptedInterface& interface)
{
    std::vector<unsigned char> modes;
    for (const Bytes& request : interface.getRequests()) {
        // M_PropWrite.req: code, object type (2), instance/PID... data at the end.
        if (request.size() == 8 && request[0] == 0xF6 && request[1] == 0x00 && request[2] == CEmiServerObject &&
            request[4] == PidCommMode)
            modes.push_back(request.back());
    }
    return modes;
}

unsigned int uintProperty(const KnxPort& port, const std::string& key)
{
    return port.getProperty(key).convert<unsigned int>();
}

TEST(KnxPortInterface, RfInterfaceFiltersForeignDomains)
{
    ScriptedInterface interface(4);
    ScriptedPort port(interface);
    prepareCEmi(interface, 0x10, 55);
    port.open();

    // The open's own exchanges may still be on their way to the probe; only the RF telegrams count.
    ConnectorProbe probe(port);
    interface.notifyRx(std::make_shared<KnxPacket>(rfIndication(OtherDomain)));
    interface.notifyRx(std::make_shared<KnxPacket>(rfIndication(OwnDomain)));
    ASSERT_TRUE(probe.waitForPackets(rfIndication(OwnDomain)));
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countPackets(rfIndication(OtherDomain)), 0);

    port.setFilterRfDomainAddress(false);
    interface.notifyRx(std::make_shared<KnxPacket>(rfIndication(OtherDomain)));
    ASSERT_TRUE(probe.waitForPackets(rfIndication(OtherDomain)));
}

TEST(KnxPortInterface, MaxApduLengthIsAtLeastFifteen)
{
    for (const unsigned short answer : {0, 14, 15, 55, 254}) {
        ScriptedInterface interface(4);
        ScriptedPort port(interface);
        prepareCEmi(interface, 0x02, answer);
        port.open();
        EXPECT_EQ(port.getMaxApduLength(), std::max<unsigned int>(answer, 15)) << answer;
    }
    ScriptedInterface interface(4);
    ScriptedPort port(interface);
    prepareCEmi(interface, 0x02, 254);
    interface.removeProperty(DeviceObject, PidMaxApduLength);
    LogCapture log("knx.access.KnxPort");
    port.open();
    EXPECT_EQ(port.getMaxApduLength(), 15u);
    // Many interfaces do not answer the read (knxd among them): nothing to warn of.
    EXPECT_EQ(log.texts(Poco::Message::PRIO_INFORMATION),
              std::vector<std::string>{"Reading max APDU length failed, use standard value (15)"});
}

TEST(KnxPortInterface, StackUsesTheInterfacesTransportLayer)
{
    ScriptedInterface interface(4);
    ScriptedPort port(interface);
    prepareCEmi(interface, 0x02, 254);
    interface.setSupportedLayers(1 | 2 | 4 | 32);
    port.open();
    port.setTransportLayerLocal(true);

    // The kernel then sends through the stack's local transport layer. The confirmations of the
    // layer switch may still be on their way up through the stack: the local one is looked for
    // among them.
    port.getKnxStack()->setLocalTransportLayer(true);
    ConnectorProbe stackProbe(*port.getKnxStack());
    const std::size_t requestsBefore = interface.getRequests().size();
    port.getKnxStack()->send(std::make_shared<KnxPacket>(Bytes{0x11, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x05, 0x00, 0x80}));
    EXPECT_TRUE(stackProbe.waitForPackets(Bytes{0x2E, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x05, 0x00, 0x80}))
        << "T_Connect is confirmed locally";
    EXPECT_EQ(interface.getRequests().size(), requestsBefore) << "T_Connect goes no further";
    port.getKnxStack()->send(
        std::make_shared<KnxPacket>(Bytes{0x11, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x05, 0x01, 0x43, 0x00}));
    ASSERT_TRUE(interface.waitForRequests(requestsBefore + 1));
    EXPECT_EQ(interface.getRequests().back(),
              (Bytes{0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}));
    port.getKnxStack()->setLocalTransportLayer(false);
    port.setTransportLayerLocal(false);
    EXPECT_EQ(commModeWrites(interface), (std::vector<unsigned char>{0x00, 0x06, 0x00}));
}

TEST(KnxPortInterface, SerialNumberWritesTakeTheInternalPath)
{
    ScriptedInterface interface(4);
    ScriptedPort port(interface);
    prepareCEmi(interface, 0x02, 254);
    port.open();
    const Bytes serialNumber{0x00, 0xC5, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_THROW(port.writeProperty("knx.serial_number", serialNumber), Poco::Exception);
    EXPECT_EQ(interface.getProperty(DeviceObject, PidSerialNumber), SerialNumber);
    port.setSerialNumber(serialNumber);
    EXPECT_EQ(interface.getProperty(DeviceObject, PidSerialNumber), serialNumber);
    EXPECT_EQ(port.getSerialNumber(), serialNumber);

    // A port whose interface lets the user change it clears the attribute.
    vormek::utility::setReadOnly(port, "knx.serial_number", false);
    port.writeProperty("knx.serial_number", SerialNumber);
    EXPECT_EQ(interface.getProperty(DeviceObject, PidSerialNumber), SerialNumber);
}

// The wait for L_Data.con behind every send.
class SendConfirmation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepareCEmi(interface, 0x02, 254);
        port.open();
    }

    void send() { port.send(std::make_shared<KnxPacket>(GroupWrite)); }

    ScriptedInterface interface{4};
    ScriptedPort port{interface};
    ConnectorProbe probe{port};
};

TEST_F(SendConfirmation, ConfirmedSend)
{
    send();
    ASSERT_TRUE(probe.waitForEvent(KnxPort::ConfirmReceivedEvent));
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countEvent(KnxPort::ConfirmTimeoutEvent), 0);
}

TEST_F(SendConfirmation, MissingConfirmation)
{
    port.setProperty("knx.l_data_confirm_timeout", 100u);
    interface.setSilent(true);
    LogCapture log("knx.access.KnxPort");
    try {
        send();
        FAIL() << "an unconfirmed send fails";
    } catch (const LDataConfirmTimeoutException& e) {
        EXPECT_EQ(e.code(), 0x100A);
    }
    EXPECT_EQ(uintProperty(port, "last_error_code"), 0x100Au);
    EXPECT_EQ(log.count("waitConfirm: Timeout"), 1);
    ASSERT_TRUE(probe.waitForEvent(KnxPort::ConfirmTimeoutEvent));

    port.setProperty("knx.lazy_confirm", true);
    EXPECT_NO_THROW(send());
    ASSERT_TRUE(probe.waitForEvent(KnxPort::ConfirmTimeoutEvent, 2));
}

TEST_F(SendConfirmation, NoWaitWithoutTimeout)
{
    port.setProperty("knx.l_data_confirm_timeout", 0u);
    interface.setSilent(true);
    send();
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countEvent(KnxPort::ConfirmReceivedEvent), 0);
    EXPECT_EQ(probe.countEvent(KnxPort::ConfirmTimeoutEvent), 0);
}

TEST_F(SendConfirmation, NegativeConfirmationIsAFailedSend)
{
    // The interface sets the confirm flag (bit 0 of control field 1): it could not send.
    interface.setTamper([](const Bytes& request, std::vector<ScriptedInterface::Answer>& answers) {
        if (request.front() == 0x11)
            for (auto& answer : answers)
                answer.bytes[2 + answer.bytes[1]] |= 0x01;
    });
    EXPECT_THROW(send(), AccessPortException);
    EXPECT_EQ(uintProperty(port, "last_error_code"), 0x1000u);
    ASSERT_TRUE(probe.waitForEvent(KnxPort::ConfirmReceivedEvent));
}

TEST(KnxPortInterface, ShortBusMonitorTelegramIsDropped)
{
    ScriptedInterface interface(1);
    ScriptedPort port(interface);
    port.setProperty("knx.protocol", 1u);
    port.setProperty("knx.layer", 2u);
    const Bytes truncated{0x49, 0x0B, 0x12};
    Bytes cemi;
    EXPECT_THROW(vormek::knx::convertEmi1ToEmiC(truncated, cemi, 2), Poco::Exception);

    LogCapture log("knx.access.KnxPort");
    const auto packet = std::make_shared<KnxPacket>(truncated);
    EXPECT_FALSE(port.convertToEmiC(packet));
    EXPECT_EQ(log.texts().size(), 1u);

    const Bytes busMonitor{0x49, 0x0B, 0x12, 0x34, 0xB0, 0x11, 0x01, 0x00, 0x00, 0x60, 0x00, 0x00};
    EXPECT_EQ(port.convertToEmiC(std::make_shared<KnxPacket>(busMonitor))->getBuffer(),
              (Bytes{0x2B, 0x07, 0x03, 0x01, 0x0B, 0x04, 0x02, 0x12, 0x34, 0xB0, 0x11, 0x01, 0x00, 0x00, 0x60, 0x00,
                     0x00}));
}

TEST(KnxPortInterface, ResetIndicationReinitialisesTheLayerOnce)
{
    ScriptedInterface interface(4);
    ScriptedPort port(interface);
    prepareCEmi(interface, 0x02, 254);
    port.open();
    LogCapture log("knx.access.KnxPort");
    LogCapture connectorLog("vormek.connector.Connector");
    // The interface answers slowly, so the second reset arrives while the first is handled.
    interface.setAnswerDelay(std::chrono::milliseconds(200));
    interface.notifyRx(std::make_shared<KnxPacket>(Bytes{0xF0}));
    interface.notifyRx(std::make_shared<KnxPacket>(Bytes{0xF0}));
    ASSERT_TRUE(connectorLog.waitFor("... reinitializeAfterReset done"));
    EXPECT_EQ(log.count("KnxPort::onEvent(): Skip additional LocalDeviceReset event"), 1);
    EXPECT_EQ(commModeWrites(interface), (std::vector<unsigned char>{0x00, 0x00}))
        << "the open's layer write and one after the reset";
}

}  // namespace
