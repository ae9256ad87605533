// The access port base: its identity properties and the order of its receive notification.
#include "access/core/AccessPort.h"

#include "connector/ConnectorKeys.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

using vormek::access::AccessPort;
using vormek::connector::Packet;
using vormek::connector::PacketPtr;
using vormek::connector::ScopedQueueConnectorRxQueue;

namespace {

// Constructs the base with a stack built around the port itself and overrides nothing, so every
// property and notification the tests see comes from AccessPort.
class BarePort : public AccessPort
{
public:
    BarePort()
        : AccessPort(std::make_shared<vormek::stack::AbstractStack>(this))
    {
    }
};

// Looks into a scoped queue of the port when the stack hands it a packet.
class PeekingLayer : public vormek::stack::AbstractLayer
{
public:
    PeekingLayer(vormek::stack::AbstractStack* stack, ScopedQueueConnectorRxQueue& portQueue)
        : AbstractLayer(1, stack)
        , _portQueue(portQueue)
    {
    }
    // Runs when the stack hands the packet on. It polls the port's queue with a zero wait and
    // compares pointers, so it records true only if that very packet object was already queued
    // there.
    void receive(const PacketPtr& packet) override
    {
        seenInPortQueue = _portQueue.receive(0).get() == packet.get();
        // Passes the packet on so it still reaches the stack's own queue, which the second test
        // reads.
        AbstractLayer::receive(packet);
    }

    bool seenInPortQueue = false;

private:
    ScopedQueueConnectorRxQueue& _portQueue;
};

TEST(AccessPort, Identity)
{
    BarePort port;
    EXPECT_EQ(port.getPortId(), 0);
    EXPECT_EQ(port.getPortType(), "AccessPort");
    EXPECT_EQ(port.getProperty("port.type_description").convert<std::string>(), "");
    EXPECT_EQ(vormek::utility::getDescription(port, "port.id"), "Port Id");
    EXPECT_TRUE(vormek::utility::isReadOnly(port, "port.id"));
    EXPECT_TRUE(vormek::utility::isReadOnly(port, "port.type_description"));
    EXPECT_FALSE(port.isListed());
    EXPECT_FALSE(port.isEnabledByDefault());

    // setProperty changes port.id although the key is marked read-only, so that attribute does not
    // block these direct writes.
    port.setProperty("port.id", 7);
    port.setProperty("port.type", std::string("changed"));
    EXPECT_EQ(port.getPortId(), 7);
    port.resetProperties();
    EXPECT_EQ(port.getPortId(), 0);
    EXPECT_EQ(port.getPortType(), "AccessPort");
    EXPECT_TRUE(port.hasProperty(vormek::connector::keys::LastErrorCode));

    // With the property removed, getPortId still answers 0 instead of failing.
    port.removeProperty("port.id");
    EXPECT_EQ(port.getPortId(), 0);
}

TEST(AccessPort, ScopedQueuesHaveAPacketBeforeTheStack)
{
    BarePort port;
    ScopedQueueConnectorRxQueue portQueue(port);
    auto stack = port.getStack();
    auto layer = std::make_unique<PeekingLayer>(stack.get(), portQueue);
    PeekingLayer& peeking = *layer;
    stack->addLayer(std::move(layer));
    ScopedQueueConnectorRxQueue stackQueue(*stack);

    const PacketPtr packet = std::make_shared<Packet>(std::vector<unsigned char>{0x29});
    port.notifyRx(packet);
    // This is checked right after notifyRx returns, so the layer must have run during that call.
    EXPECT_TRUE(peeking.seenInPortQueue);
    EXPECT_EQ(stackQueue.receive(1000).get(), packet.get()) << "the stack's users get the same packet";
}

}  // namespace
