/*
 * Checks that a LinkLayerAdapterConnector stands in for the connector it wraps. It takes its
 * source's description, publishes what the source receives, passes what it sends to the source,
 * and forwards the source's events. Without a source, sending fails with a kernel error.
 */
#include "KernelTestSupport.h"

#include "kernel/KernelException.h"
#include "kernel/LinkLayerAdapterConnector.h"
#include "support/PortProbes.h"

#include <gtest/gtest.h>

using namespace talvo::test::kernel;
using vormek::kernel::LinkLayerAdapterConnector;
namespace knx = vormek::knx;

namespace {

// Records each sent buffer before reporting the send, so the test can compare exactly what reached
// the port.
class Source : public vormek::connector::QueueConnector
{
public:
    // Turned on at construction so the test's notifyRx and notifyEvent calls are delivered from
    // the first one.
    Source() { setNotificationsEnabled(true); }
    std::string getDescription() const override { return "Source Port"; }
    std::vector<Bytes> sent;

protected:
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        sent.push_back(packet->getBuffer());
        notifyTx(packet);
    }
};

}  // namespace

TEST(LinkLayerAdapterConnector, MirrorsItsSource)
{
    Source source;
    LinkLayerAdapterConnector adapter(&source);
    EXPECT_EQ(adapter.getDescription(), "Source Port");
    talvo::test::ConnectorProbe probe(adapter);
    vormek::connector::ScopedQueueConnectorRxQueue received(adapter);

    const Bytes indication = telegram(0x29, knx::T_Data_Individual);
    source.notifyRx(std::make_shared<vormek::access::KnxPacket>(indication));
    EXPECT_EQ(received.receive(20000)->getBuffer(), indication);

    const Bytes request = telegram(0x11, knx::T_Data_Individual);
    adapter.send(std::make_shared<vormek::access::KnxPacket>(request));
    EXPECT_EQ(source.sent, std::vector<Bytes>{request});
    EXPECT_TRUE(probe.waitForPackets(1, 1));

    // Event 9 goes first, so once 7 has arrived and the probe has settled, a forwarded 9 would
    // already be counted; the zero shows it was held back.
    source.notifyEvent(9);
    source.notifyEvent(7);
    EXPECT_TRUE(probe.waitForEvent(7));
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countEvent(9), 0);
    // Connector packets of another class are not telegrams.
    source.notifyRx(std::make_shared<vormek::connector::Packet>(indication));
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countPackets(0), 1);
}

TEST(LinkLayerAdapterConnector, WithoutSourceSendingFails)
{
    // A null source is accepted here; the failure only appears on send.
    LinkLayerAdapterConnector adapter(nullptr);
    EXPECT_EQ(adapter.getDescription(), "");
    try {
        adapter.send(std::make_shared<vormek::access::KnxPacket>(Bytes{0x11}));
        FAIL() << "sent without a source";
    } catch (const vormek::kernel::KernelException& e) {
        EXPECT_EQ(e.code(), 0x3000);
        EXPECT_EQ(e.message(), "Source adapter not set");
    }
}
