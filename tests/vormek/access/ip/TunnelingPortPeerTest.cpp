// The tunnelling port against a real KNXnet/IP server (knxd on a dummy bus): open with the
// server's description and the tunnel's address, a telegram from one tunnel to another, the
// heartbeat, a clean close, and a server that goes away in the middle of a session and comes back.
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "knx/AddressText.h"
#include "support/Knxd.h"
#include "support/PortProbes.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace keys = vormek::access::keys;
using vormek::access::KnxNetIpTimings;
using vormek::access::KnxPacket;
using vormek::access::TunnelingPort;
using talvo::test::ConnectorProbe;
using talvo::test::Knxd;
using Bytes = std::vector<unsigned char>;

namespace {

// Group value write 1 to 1/2/1; the server puts the tunnel's address in as source.
const Bytes GroupWrite = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81};

// Heartbeats every few hundred milliseconds and a failed one noticed within about a second.
KnxNetIpTimings quickTimings()
{
    KnxNetIpTimings timings;
    timings.heartbeatTickMs = 100;
    timings.quietIntervalMs = 200;
    timings.connectionStateResponseMs = 300;
    timings.disconnectResponseMs = 300;
    return timings;
}

std::shared_ptr<TunnelingPort> portTo(const Knxd& knxd)
{
    auto port = std::make_shared<TunnelingPort>();
    port->setIpAddress(knxd.address());
    port->setServerPort(knxd.port());
    port->setProperty(keys::NetworkInterface, knxd.address());
    port->setConnectionTimings(quickTimings());
    return port;
}

unsigned short serviceType(const vormek::connector::PacketPtr& packet)
{
    const Bytes& bytes = packet->getBuffer();
    return bytes.size() < 4 ? 0 : static_cast<unsigned short>(bytes[2] << 8 | bytes[3]);
}

// The port's packets of one KNXnet/IP service type and direction, counted as they are delivered.
class ServiceWatch
{
public:
    ServiceWatch(vormek::connector::Connector& port, unsigned short service, int direction)
        : _state(std::make_shared<State>())
    {
        auto state = _state;
        _connection = port.getPacketSignal().connect([state, service, direction](auto packet, int dir) {
            if (dir != direction || !vormek::access::toTransportPacket(packet, false) || serviceType(packet) != service)
                return;
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->count;
            state->changed.notify_all();
        });
    }
    ~ServiceWatch() { _connection.disconnect(); }

    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(_state->mutex);
        return _state->changed.wait_for(lock, talvo::test::ProbePatience, [&] { return _state->count >= n; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    std::shared_ptr<State> _state;
    boost::signals2::connection _connection;
};

// The first L_Data.ind to the group address of GroupWrite that the queue receives.
KnxPacket::Ptr receiveGroupWrite(vormek::connector::ScopedQueueConnectorRxQueue& queue)
{
    for (;;) {
        const KnxPacket::Ptr packet = vormek::access::toKnxPacket(queue.receive(5000), false);
        if (packet && packet->getBuffer().size() == GroupWrite.size() && packet->getBuffer()[0] == 0x29 &&
            packet->getBuffer()[6] == 0x0A && packet->getBuffer()[7] == 0x01)
            return packet;
    }
}

bool containsInOrder(const std::vector<unsigned long>& events, const std::vector<unsigned long>& wanted)
{
    auto position = events.begin();
    for (const unsigned long code : wanted) {
        position = std::find(position, events.end(), code);
        if (position == events.end())
            return false;
        ++position;
    }
    return true;
}

class TunnelingPortPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
    }

    std::unique_ptr<Knxd> knxd;
};

}  // namespace

TEST_F(TunnelingPortPeer, OpensWithTheServersDescriptionAndTheTunnelAddress)
{
    const auto port = portTo(*knxd);
    ConnectorProbe probe(*port);

    port->open();

    ASSERT_TRUE(port->isOpen());
    EXPECT_EQ(port->getProperty(keys::TunnelingDeviceName).extract<std::string>(), "talvo-test");
    EXPECT_EQ(port->getProperty(keys::TunnelingCoreVersion).extract<unsigned int>(), 1u);
    EXPECT_EQ(port->getProperty(keys::TunnelingTransportProtocol).extract<unsigned int>(), 1u);
    EXPECT_EQ(port->getIndividualAddress(), 0x0001u);
    EXPECT_EQ(port->getProtocol(), 4u);
    EXPECT_EQ(port->getLayer(), 1u);
    // knxd gives its tunnels the addresses 0.0.2 to 0.0.9.
    const unsigned short tunnelAddress = port->getTunnelIndividualAddress();
    EXPECT_GE(tunnelAddress, 0x0002);
    EXPECT_LE(tunnelAddress, 0x0009);
    EXPECT_EQ(port->getDescription(),
              knxd->address() + " (" + vormek::knx::formatIndividualAddressPlain(tunnelAddress) + ") talvo-test");
    // Local device management travels over the management connection; knxd refuses the read,
    // which leaves the smallest APDU length.
    EXPECT_EQ(port->getMaxApduLength(), 15u);
    EXPECT_FALSE(vormek::utility::isVisible(*port, keys::TunnelRequestedIndividualAddress));

    // The first heartbeat answer announces the bus.
    EXPECT_TRUE(probe.waitForEvent(vormek::access::KnxPort::KnxBusConnectedEvent));
    EXPECT_EQ(port->getProperty(keys::KnxBusState).convert<unsigned int>(), 2u);
    EXPECT_TRUE(containsInOrder(probe.events(), {1, 2}));
}

TEST_F(TunnelingPortPeer, TelegramReachesAnotherTunnel)
{
    const auto sender = portTo(*knxd);
    const auto listener = portTo(*knxd);
    sender->open();
    listener->open();
    ASSERT_NE(sender->getTunnelIndividualAddress(), listener->getTunnelIndividualAddress());

    vormek::connector::ScopedQueueConnectorRxQueue queue(*listener);
    // Returns once the server confirmed the telegram (L_Data.con).
    sender->send(std::make_shared<KnxPacket>(GroupWrite));

    const KnxPacket::Ptr received = receiveGroupWrite(queue);
    const Bytes& bytes = received->getBuffer();
    EXPECT_EQ(bytes[4] << 8 | bytes[5], sender->getTunnelIndividualAddress());
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), Bytes(GroupWrite.begin() + 8, GroupWrite.end()));
}

TEST_F(TunnelingPortPeer, HeartbeatKeepsTheConnectionAndCloseDisconnectsCleanly)
{
    const auto port = portTo(*knxd);
    port->setRouteTransportPacket(true);
    ServiceWatch heartbeats(*port, 0x0208, 0);
    ServiceWatch disconnectResponses(*port, 0x020A, 0);
    ConnectorProbe probe(*port);
    port->open();

    ASSERT_TRUE(heartbeats.waitFor(4));
    EXPECT_TRUE(port->isOpen());

    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(disconnectResponses.waitFor(1));
    // Closing switches the port's notifications off after what was queued has been delivered.
    ASSERT_TRUE(probe.waitForEvent(4));
    EXPECT_TRUE(containsInOrder(probe.events(), {1, 2, 3, 4}));
    EXPECT_EQ(probe.countEvent(5), 0);

    // The server let the channel go: the port connects again.
    port->open();
    EXPECT_TRUE(port->isOpen());
}

TEST_F(TunnelingPortPeer, ServerGoneEndsTheSessionAndTheNextOpenConnectsAgain)
{
    const auto port = portTo(*knxd);
    ConnectorProbe probe(*port);
    port->open();
    ASSERT_TRUE(probe.waitForEvent(vormek::access::KnxPort::KnxBusConnectedEvent));
    const std::size_t before = probe.events().size();

    knxd->stop();

    // The unanswered heartbeat ends the tunnel: closing, terminated, closed.
    ASSERT_TRUE(probe.waitForEvent(4, 1));
    const auto events = probe.events();
    EXPECT_TRUE(containsInOrder({events.begin() + static_cast<long>(before), events.end()}, {3, 5, 4}));
    EXPECT_FALSE(port->isOpen());

    knxd->start();
    port->open();
    ASSERT_TRUE(port->isOpen());
    vormek::connector::ScopedQueueConnectorRxQueue queue(*port);
    EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(GroupWrite)));
}

// A server that freezes (keeps its sockets, answers nothing) while tunnel and management connection
// are up, at the default timings: the failed heartbeat ends the tunnel with closing, terminated and
// closed while the management connection's idle close runs too, and close returns promptly.
TEST_F(TunnelingPortPeer, FrozenServerEndsTheSessionAtDefaultTimingsAndCloseReturnsPromptly)
{
    auto port = std::make_shared<TunnelingPort>();
    port->setIpAddress(knxd->address());
    port->setServerPort(knxd->port());
    port->setProperty(keys::NetworkInterface, knxd->address());
    ConnectorProbe probe(*port);
    port->open();
    ASSERT_TRUE(port->isOpen());
    // Local device management brings the management connection up.
    EXPECT_NO_THROW(port->getIndividualAddress());
    const auto earlier = probe.events();
    const auto closedBefore = std::count(earlier.begin(), earlier.end(), 4UL);
    const std::size_t before = earlier.size();

    knxd->freeze();
    // Three unanswered heartbeat requests (6 s each) and three disconnect requests (3 s each).
    bool ended = false;
    for (int round = 0; round < 3 && !ended; ++round)
        ended = probe.waitForEvent(4, static_cast<int>(closedBefore) + 1);
    ASSERT_TRUE(ended) << "no closed event";
    const auto events = probe.events();
    EXPECT_TRUE(containsInOrder({events.begin() + static_cast<long>(before), events.end()}, {3, 5, 4}));

    const auto start = std::chrono::steady_clock::now();
    port->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    port.reset();
    knxd->thaw();
}
