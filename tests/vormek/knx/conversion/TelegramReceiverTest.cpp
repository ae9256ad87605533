/*
 * Feeds hex packets into a QueueConnector and checks how TelegramReceiver matches them against
 * candidate telegrams. A packet that one candidate cannot decode falls through to the next, and a
 * packet that matches nothing gives a false result. When the queue is empty, its timeout reaches
 * the caller as an exception.
 */
#include "support/HexBytes.h"

#include "connector/QueueConnector.h"
#include "knx/TelegramReceiver.h"
#include "knx/Telegrams.h"
#include "knx/cemi/M_Prop.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace {

using talvo::test::hexBytes;
using vormek::connector::Packet;
using vormek::connector::QueueConnector;
using vormek::connector::ScopedQueueConnectorRxQueue;

class TelegramReceiverTest : public testing::Test
{
protected:
    void receive(const std::string& hex) { port.notifyRx(std::make_shared<Packet>(hexBytes(hex))); }

    QueueConnector port;
    // Declared after port, so it is constructed after the connector it is given and destroyed
    // before it.
    ScopedQueueConnectorRxQueue queue{port};
};

TEST_F(TelegramReceiverTest, SkipsATelegramThatCannotDecodeAndMatchesTheNext)
{
    vormek::knx::cemi::M_PropRead_Con propertyConfirmation;  // needs seven bytes
    vormek::knx::L_Raw_Con rawConfirmation;
    // Candidates are tried in list order; the two-byte packet is too short for the property
    // confirmation, so the raw confirmation takes it and keeps every byte after the first as its
    // payload.
    vormek::knx::TelegramReceiver receiver(queue, {&propertyConfirmation, &rawConfirmation});

    receive("2F 07");
    const auto packet = receiver.receiveAny(100);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->getBuffer(), hexBytes("2F 07"));
    EXPECT_EQ(rawConfirmation.getPayload(), hexBytes("07"));
}

TEST_F(TelegramReceiverTest, DropsAPacketThatMatchesNothing)
{
    vormek::knx::cemi::L_Data_Con confirmation;
    vormek::knx::TelegramReceiver receiver(queue, confirmation);

    receive("29 00 BC E0 11 01 0A 01 01 00 81");
    // The two packets differ only in their first byte; only the second decodes as the
    // confirmation, so the first gives false without throwing and the next is still matched.
    EXPECT_FALSE(receiver.receive(100));
    receive("2E 00 BC E0 11 01 0A 01 01 00 81");
    EXPECT_TRUE(receiver.receive(100));
    EXPECT_EQ(confirmation.getDestinationAddress(), 0x0A01);
}

TEST_F(TelegramReceiverTest, PassesTheQueueTimeOutOn)
{
    vormek::knx::cemi::L_Data_Con confirmation;
    vormek::knx::TelegramReceiver receiver(queue, confirmation);
    // Nothing was queued, so the wait ends in Poco::TimeoutException instead of a false result.
    EXPECT_THROW(receiver.receive(10), Poco::TimeoutException);
}

}  // namespace
