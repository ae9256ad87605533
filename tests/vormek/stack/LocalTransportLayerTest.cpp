// The layer that maps the kernel's link-layer requests onto the interface's transport layer.
#include "StackTestSupport.h"

#include "access/core/AccessPacket.h"
#include "stack/core/LocalTransportLayer.h"

#include <gtest/gtest.h>

using vormek::access::KnxPacket;
using vormek::connector::Packet;
using vormek::connector::PacketPtr;
using vormek::connector::ScopedQueueConnectorRxQueue;
using vormek::stack::AbstractStack;
using vormek::stack::LocalTransportLayer;
using talvo::test::RecordingPort;
using Bytes = std::vector<unsigned char>;

namespace {

// L_Data.req from 0.0.0 to 1.1.5 (individual, hop count 6) with the given TPCI/APCI and data.
Bytes request(const Bytes& tpdu, unsigned char length)
{
    // The length byte is passed in, not computed; it counts the TPDU bytes after the TPCI octet:
    // TConnect has 1 byte and length 0, and PropertyRead has 6 bytes and length 5.
    Bytes bytes{0x11, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x05, length};
    bytes.insert(bytes.end(), tpdu.begin(), tpdu.end());
    return bytes;
}

const Bytes TConnect = request({0x80}, 0);
const Bytes TDisconnect = request({0x81}, 0);
// T_Data_Connected, sequence 0, A_DeviceDescriptor_Read.
const Bytes DeviceDescriptorRead = request({0x43, 0x00}, 1);
// T_Data_Individual A_PropertyValue_Read.
const Bytes PropertyRead = request({0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01}, 5);
// L_Data.req to the group 1/2/3 with A_GroupValue_Write 1.
const Bytes GroupWrite{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81};

// A confirmation is the request with only its message code changed, so the expected value comes
// from the request itself.
Bytes confirmationOf(Bytes bytes)
{
    bytes[0] = 0x2E;
    return bytes;
}

// Member order matters: port exists before the stack that points to it, and queue attaches to the
// stack after the stack is built and detaches before it is destroyed.
class LocalTransportLayerTest : public ::testing::Test
{
protected:
    LocalTransportLayerTest()
        : stack(&port)
    {
        stack.addLayer(std::make_unique<LocalTransportLayer>(1, &stack));
    }

    // dynamic_pointer_cast yields null if layer 1 is not a LocalTransportLayer.
    std::shared_ptr<LocalTransportLayer> layer() { return std::dynamic_pointer_cast<LocalTransportLayer>(stack.getLayer(1)); }

    void send(const Bytes& bytes) { stack.send(std::make_shared<KnxPacket>(bytes)); }

    Bytes nextUp() { return queue.receive(1000)->getBuffer(); }

    RecordingPort port;
    AbstractStack stack;
    ScopedQueueConnectorRxQueue queue{stack};
};

// T_Connect and T_Disconnect are answered by the layer alone: each is confirmed upward, the peer
// is set to 0x1105 and then back to 0, and the port's count stays at the one data telegram.
TEST_F(LocalTransportLayerTest, ConnectionIsHandledLocally)
{
    send(TConnect);
    EXPECT_EQ(nextUp(), confirmationOf(TConnect));
    EXPECT_EQ(layer()->getPeerAddress(), 0x1105);
    EXPECT_TRUE(port.sent().empty());

    send(DeviceDescriptorRead);
    ASSERT_EQ(port.sent().size(), 1u);
    // Message code 0x41, zeroed control fields and addresses, and length 1; the TPCI 0x43 becomes
    // 0x03, with the sequence bits dropped and the APCI bits kept.
    EXPECT_EQ(port.sent()[0]->getBuffer(), (Bytes{0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}))
        << "control fields, addresses and the TPCI bits are cleared; the APCI stays";
    EXPECT_EQ(nextUp(), confirmationOf(DeviceDescriptorRead));

    send(TDisconnect);
    EXPECT_EQ(nextUp(), confirmationOf(TDisconnect));
    EXPECT_EQ(layer()->getPeerAddress(), 0);
    EXPECT_EQ(port.sent().size(), 1u);
}

// Individual data goes down with message code 0x4A and its TPDU unchanged, and it sets the peer to
// 0x1105 without any T_Connect.
TEST_F(LocalTransportLayerTest, IndividualDataGoesDownAsTransportService)
{
    send(PropertyRead);
    ASSERT_EQ(port.sent().size(), 1u);
    const Bytes& down = port.sent()[0]->getBuffer();
    EXPECT_EQ(down, (Bytes{0x4A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01}));
    EXPECT_EQ(layer()->getPeerAddress(), 0x1105);
    EXPECT_EQ(nextUp(), confirmationOf(PropertyRead));
}

// The same packet object reaches the port, and the layer still sends a confirmation up.
TEST_F(LocalTransportLayerTest, GroupTelegramGoesDownUnchangedAndIsConfirmed)
{
    const auto packet = std::make_shared<KnxPacket>(GroupWrite);
    stack.send(packet);
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent()[0].get(), packet.get());
    EXPECT_EQ(nextUp(), confirmationOf(GroupWrite));
}

// When the port throws, the exception reaches the sender and no confirmation is queued, for
// connected data and for a group telegram alike.
TEST_F(LocalTransportLayerTest, FailedSendIsNeverConfirmed)
{
    port.failWith("no interface");
    EXPECT_THROW(send(DeviceDescriptorRead), Poco::IOException);
    EXPECT_THROW(send(GroupWrite), Poco::IOException);
    EXPECT_THROW(queue.receive(0), Poco::TimeoutException);
}

// A packet of another protocol and a non-request message code (0x29) go down as the same objects;
// upward, both the indication and a zero-length packet pass as the same objects, in order.
TEST_F(LocalTransportLayerTest, OtherPacketsPassUnchanged)
{
    const auto foreign = std::make_shared<Packet>(DeviceDescriptorRead);
    foreign->setProtocol("KNXnet/IP");
    stack.send(foreign);
    const auto indication = std::make_shared<KnxPacket>(Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81});
    stack.send(indication);
    ASSERT_EQ(port.sent().size(), 2u);
    EXPECT_EQ(port.sent()[0].get(), foreign.get());
    EXPECT_EQ(port.sent()[1].get(), indication.get());

    stack.receive(indication);
    const auto empty = std::make_shared<KnxPacket>(std::size_t{0});
    stack.receive(empty);
    EXPECT_EQ(queue.receive(1000).get(), indication.get());
    EXPECT_EQ(queue.receive(1000).get(), empty.get());
}

TEST_F(LocalTransportLayerTest, TransportIndicationsComeUpFromThePeer)
{
    send(TConnect);
    // This consumes T_Connect's confirmation, so the following nextUp calls get the indications.
    nextUp();
    // T_Data_Connected.ind and T_Data_Individual.ind with A_DeviceDescriptor_Response 0x07B0.
    stack.receive(std::make_shared<KnxPacket>(Bytes{0x89, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x43, 0x40, 0x07, 0xB0}));
    // Rebuilt with message code 0x29, the peer 0x1105 as source, zeroed control fields, and the
    // TPCI 0x43 kept; the second indication's TPCI becomes 0x03.
    EXPECT_EQ(nextUp(), (Bytes{0x29, 0x00, 0x00, 0x00, 0x11, 0x05, 0x00, 0x00, 0x03, 0x43, 0x40, 0x07, 0xB0}))
        << "from the peer, individual, data TPDU, numbered";
    stack.receive(std::make_shared<KnxPacket>(Bytes{0x94, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x43, 0x40, 0x07, 0xB0}));
    EXPECT_EQ(nextUp(), (Bytes{0x29, 0x00, 0x00, 0x00, 0x11, 0x05, 0x00, 0x00, 0x03, 0x03, 0x40, 0x07, 0xB0}))
        << "unnumbered";
}

}  // namespace
