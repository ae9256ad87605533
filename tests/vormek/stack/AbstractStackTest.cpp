// The layered port stack: layer bookkeeping, the paths down and up, and failures.
#include "StackTestSupport.h"

#include "stack/core/StackException.h"
#include "support/PortProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace vormek::stack;
using vormek::connector::Packet;
using vormek::connector::PacketPtr;
using vormek::connector::ScopedQueueConnectorRxQueue;
using talvo::test::ConnectorProbe;
using talvo::test::MarkingLayer;
using talvo::test::RecordingPort;
using Bytes = std::vector<unsigned char>;

namespace {

// Each call makes a new packet, so the tests can tell packets apart by pointer as well as by
// content.
PacketPtr packet(Bytes bytes = {0x29})
{
    return std::make_shared<Packet>(bytes);
}

// With no layers the received packet reaches both the queue and the probe as the same object, the
// sent one reaches the port as the same object, and the overhead is 0.
TEST(AbstractStack, WithoutLayersItConnectsUsersAndPortDirectly)
{
    RecordingPort port;
    AbstractStack stack(&port);
    ConnectorProbe probe(stack);
    ScopedQueueConnectorRxQueue queue(stack);

    const PacketPtr received = packet();
    stack.receive(received);
    EXPECT_EQ(queue.receive(1000).get(), received.get());
    ASSERT_TRUE(probe.waitForPackets(Packet::Received, 1));
    EXPECT_EQ(probe.packets().front().first.get(), received.get());

    const PacketPtr sent = packet();
    stack.send(sent);
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent().front().get(), sent.get());
    EXPECT_EQ(stack.getOverhead(0x1105, 1), 0);
}

// Ids are the layers' keys: a second addLayer with id 1 throws code 0x102000, and an id not in the
// stack (3) throws on getLayer, sendDown and sendUp.
TEST(AbstractStack, LayerBookkeeping)
{
    RecordingPort port;
    AbstractStack stack(&port);
    stack.addLayer(std::make_unique<MarkingLayer>(1, &stack, 0xA1));
    stack.addLayer(std::make_unique<MarkingLayer>(2, &stack, 0xA2));
    try {
        stack.addLayer(std::make_unique<MarkingLayer>(1, &stack, 0xB1));
        FAIL() << "the id 1 is taken";
    } catch (const StackException& e) {
        EXPECT_EQ(e.code(), 0x102000);
        EXPECT_EQ(e.message(), "A layer with the same id already exist");
    }
    EXPECT_THROW(stack.getLayer(3), StackException);
    EXPECT_THROW(stack.sendDown(3, packet()), StackException);
    EXPECT_THROW(stack.sendUp(3, packet()), StackException);

    // setLayer with an unknown id adds nothing, since getLayer(3) still throws afterwards.
    stack.setLayer(3, std::make_unique<MarkingLayer>(3, &stack, 0xC3));
    EXPECT_THROW(stack.getLayer(3), StackException);

    stack.setLayer(1, std::make_unique<MarkingLayer>(1, &stack, 0xC1));
    const PacketPtr sent = packet({});
    stack.send(sent);
    // Each MarkingLayer appends its byte: the empty packet gets 0xA2 from layer 2 (added last, the
    // top), then 0xC1 from the layer that replaced 0xA1 at id 1.
    EXPECT_EQ(sent->getBuffer(), (Bytes{0xA2, 0xC1})) << "top layer first, the replaced layer keeps its place";
}

// Received packets go bottom-up (layer 1 appends 0xA1, then layer 2 appends 0xA2), while sent ones
// go top-down, giving 0xA2 then 0xA1.
TEST(AbstractStack, PacketsPassTheLayersInOrder)
{
    RecordingPort port;
    AbstractStack stack(&port);
    stack.addLayer(std::make_unique<MarkingLayer>(1, &stack, 0xA1));
    stack.addLayer(std::make_unique<MarkingLayer>(2, &stack, 0xA2));
    ScopedQueueConnectorRxQueue queue(stack);
    // The immediate listeners have it once receive returns, on the receiving thread.
    std::vector<std::pair<Bytes, std::thread::id>> immediate;
    stack.getImmediateRxSignal().connect(
        [&immediate](const PacketPtr& p) { immediate.emplace_back(p->getBuffer(), std::this_thread::get_id()); });

    const PacketPtr received = packet({});
    stack.receive(received);
    ASSERT_EQ(immediate.size(), 1u);
    EXPECT_EQ(immediate.front().first, (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(immediate.front().second, std::this_thread::get_id());
    EXPECT_EQ(queue.receive(1000)->getBuffer(), (Bytes{0xA1, 0xA2}));

    stack.send(packet({}));
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent().front()->getBuffer(), (Bytes{0xA2, 0xA1}));
}

// The port's IOException passes through KnxTransportLayer and out of stack.send unchanged, and the
// stack logs it only at debug priority.
TEST(AbstractStack, SendFailureReachesTheSender)
{
    talvo::test::LogCapture log("vormek.stack.AbstractStack");
    RecordingPort port;
    AbstractStack stack(&port);
    stack.addLayer(std::make_unique<KnxTransportLayer>(1, &stack));
    port.failWith("interface gone");
    try {
        stack.send(packet());
        FAIL() << "a failed send must not be swallowed";
    } catch (const Poco::IOException& e) {
        EXPECT_EQ(e.message(), "interface gone");
    }
    // The sender reports it; the log only notes it, below warning.
    EXPECT_EQ(log.texts(Poco::Message::PRIO_DEBUG),
              std::vector<std::string>{"Error on send: I/O error: interface gone"});
}

// FailingLayer throws a data-format error on receive; the stack catches it and logs it once, and
// receive(0) timing out shows that nothing reached the queue.
TEST(AbstractStack, ReceiveFailureDropsThePacket)
{
    talvo::test::LogCapture log("vormek.stack.AbstractStack");
    RecordingPort port;
    AbstractStack stack(&port);
    stack.addLayer(std::make_unique<talvo::test::FailingLayer>(1, &stack));
    ScopedQueueConnectorRxQueue queue(stack);
    EXPECT_NO_THROW(stack.receive(packet()));
    EXPECT_EQ(log.count("Error on receive: Bad data format: bad telegram"), 1);
    EXPECT_THROW(queue.receive(0), Poco::TimeoutException);
}

// Two threads send and receive without pause while the main thread keeps replacing layer 1; the
// test only needs the run to end with some packets at the port.
TEST(AbstractStack, LayerSwapIsSafeDuringTraffic)
{
    RecordingPort port;
    AbstractStack stack(&port);
    stack.addLayer(std::make_unique<KnxTransportLayer>(1, &stack));
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        while (!done)
            stack.receive(packet());
    });
    std::thread sender([&] {
        while (!done)
            stack.send(packet());
    });
    // At least 500 swaps, and more until the port holds 50 sent packets, so the swaps overlap real
    // sends.
    for (int i = 0; i < 500 || port.sent().size() < 50; ++i)
        stack.setLayer(1, std::make_unique<MarkingLayer>(1, &stack, static_cast<unsigned char>(i)));
    // The threads see done only between calls, so each finishes its current send or receive before
    // join returns.
    done = true;
    receiver.join();
    sender.join();
    EXPECT_FALSE(port.sent().empty());
}

}  // namespace
