// The routing port against knxd in a peer namespace: group telegrams both ways between routing,
// knxd's own clients (knxtool) and a tunnel on the same knxd, device management services to a
// simulated module that is a tunnel client of that knxd, and a second knxd that serves tunnels on
// the routing port's own UDP port on this host.
#include "access/core/AccessPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "support/ChildProcess.h"
#include "support/HexBytes.h"
#include "support/Knxd.h"
#include "support/KnxdPeer.h"
#include "support/PortProbes.h"
#include "support/TestEnvironment.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"
#include "support/knxnetip/KnxNetIpBytes.h"

#include <Poco/Net/DatagramSocket.h>
#include <gtest/gtest.h>

#include <thread>

namespace talvo::test {
namespace {

using Bytes = std::vector<unsigned char>;
using vormek::access::KnxPacket;

constexpr unsigned short MaskVersion = 0x07B0;
constexpr unsigned char OpenPid = 61;

class RoutingThroughKnxd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = KnxdPeer::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        peer = std::make_unique<KnxdPeer>(1);
        port = std::make_shared<vormek::access::RoutingPort>();
        port->setProperty("knx.ip.routing.network_interface", peer->localAddress());
        port->open();
    }

    std::shared_ptr<vormek::access::TunnelingPort> openTunnel() const
    {
        auto tunnel = std::make_shared<vormek::access::TunnelingPort>();
        tunnel->setIpAddress(peer->peerAddress());
        tunnel->setProperty(vormek::access::keys::NetworkInterface, peer->localAddress());
        tunnel->open();
        return tunnel;
    }

    std::unique_ptr<KnxdPeer> peer;
    std::shared_ptr<vormek::access::RoutingPort> port;
};

// Waits (bounded) for an L_Data.ind to the group address among the probe's received packets.
bool hasIndicationTo(const ConnectorProbe& probe, unsigned char high, unsigned char low)
{
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    do {
        for (const auto& [packet, direction] : probe.packets()) {
            const Bytes& bytes = packet->getBuffer();
            if (direction == 0 && bytes.size() > 7 && bytes[0] == 0x29 && bytes[6] == high && bytes[7] == low)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST_F(RoutingThroughKnxd, GroupWritesReachKnxdsClientsAndComeBack)
{
    auto tunnel = openTunnel();
    ConnectorProbe tunnelProbe(*tunnel);
    ConnectorProbe routingProbe(*port);

    // knxtool's listener on knxd's own client socket.
    char path[] = "/tmp/talvo-knxtool-XXXXXX";
    ::close(::mkstemp(path));
    const pid_t listener = spawnProcess({"knxtool", "groupsocketlisten", peer->knxtoolUrl()}, path);
    vormek::connector::ScopedQueueConnectorRxQueue queue(*port);
    bool heard = false;
    for (int attempt = 0; attempt < 50 && !heard; ++attempt) {  // until the listener is connected
        port->send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 03 01 00 81")));
        EXPECT_EQ(queue.receive(0)->getBuffer()[0], 0x2E);  // the L_Data.con, before send returned
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        heard = logTail(path).find("1/2/3") != std::string::npos;
    }
    terminateProcess(listener);
    ::unlink(path);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(hasIndicationTo(tunnelProbe, 0x0A, 0x03));

    EXPECT_EQ(runCommand("knxtool groupswrite " + peer->knxtoolUrl() + " 1/2/4 1").exitCode, 0);
    tunnel->send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 05 01 00 80")));
    EXPECT_TRUE(hasIndicationTo(routingProbe, 0x0A, 0x04));
    EXPECT_TRUE(hasIndicationTo(routingProbe, 0x0A, 0x05));
}

class ServicesOverRouting : public RoutingThroughKnxd, public ::testing::WithParamInterface<bool>
{};

TEST_P(ServicesOverRouting, IdentifiesAndReadsTheModule)
{
    SimulatedModule module{0x1105};
    module.setMaskVersion(MaskVersion);
    module.setProperty(0, OpenPid, hexBytes("00 01 02 03"), 2);
    KnxdModule attachment(module, peer->peerAddress(), 3671, peer->localAddress());
    vormek::services::ServicePortManager manager(port, true);

    vormek::services::DeviceDescriptorType0Read descriptor(manager.getServicePort());
    descriptor.setConnectionOriented(GetParam());
    ASSERT_TRUE(descriptor.call(attachment.address()));
    EXPECT_EQ(descriptor.output().getMaskVersion(), MaskVersion);

    vormek::services::PropertyValueRead read(manager.getServicePort());
    read.setConnectionOriented(GetParam());
    ASSERT_TRUE(read.call(attachment.address(), 0, OpenPid, 2, 1));
    EXPECT_EQ(read.output().getData(), hexBytes("00 01 02 03"));
    EXPECT_EQ(attachment.failedTransmissions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ConnectionlessAndConnectionOriented, ServicesOverRouting, ::testing::Bool());

// A KNXnet/IP server that serves tunnels on this host's port 3671, as knxd beside the program on a
// small home server does, started before the routing port opens, with one tunnel up.
class RoutingBesideAServer : public RoutingThroughKnxd
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        server = std::make_unique<Knxd>(Knxd::Routing::Off, Knxd::Discovery::On, 3671);
        serverTunnel = tunnelToServer();
        serverTunnel->setRouteTransportPacket(true);
        serverTunnelProbe = std::make_unique<ConnectorProbe>(*serverTunnel);
        serverTunnel->open();
        RoutingThroughKnxd::SetUp();
    }

    // Heartbeats every few hundred milliseconds.
    std::shared_ptr<vormek::access::TunnelingPort> tunnelToServer() const
    {
        vormek::access::KnxNetIpTimings timings;
        timings.heartbeatTickMs = 100;
        timings.quietIntervalMs = 200;
        timings.connectionStateResponseMs = 300;
        auto tunnel = std::make_shared<vormek::access::TunnelingPort>();
        tunnel->setIpAddress(server->address());
        tunnel->setServerPort(server->port());
        tunnel->setProperty(vormek::access::keys::NetworkInterface, server->address());
        tunnel->setConnectionTimings(timings);
        return tunnel;
    }

    // The CONNECTIONSTATE_RESPONSEs the server's tunnel received.
    int heartbeatAnswers() const
    {
        int answers = 0;
        for (const auto& [packet, direction] : serverTunnelProbe->packets()) {
            const Bytes& bytes = packet->getBuffer();
            answers += direction == 0 && bytes.size() > 3 && bytes[2] == 0x02 && bytes[3] == 0x08;
        }
        return answers;
    }

    std::unique_ptr<Knxd> server;
    std::shared_ptr<vormek::access::TunnelingPort> serverTunnel;
    std::unique_ptr<ConnectorProbe> serverTunnelProbe;
};

// A client of our own that shares no code with the SDK: the status of the server's CONNECT_RESPONSE
// to a tunnel request (-1 when nothing answered within 3 s); a tunnel it got is disconnected again.
int rawTunnelConnectStatus(const std::string& address, unsigned short port)
{
    namespace ip = ipbytes;
    Poco::Net::DatagramSocket socket;
    socket.bind(Poco::Net::SocketAddress(address, 0), false);
    const Bytes endpoint = ip::hpai({10, 201, 0, 1}, socket.address().port());
    const Poco::Net::SocketAddress server(address, port);
    const Bytes request = ip::frame(0x0205, ip::concat({endpoint, endpoint, {0x04, 0x04, 0x02, 0x00}}));
    socket.sendTo(request.data(), static_cast<int>(request.size()), server);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!socket.poll(Poco::Timespan(0, 100 * 1000), Poco::Net::Socket::SELECT_READ))
            continue;
        unsigned char answer[300];
        Poco::Net::SocketAddress sender;
        if (socket.receiveFrom(answer, sizeof answer, sender) < 8 || answer[2] != 0x02 || answer[3] != 0x06)
            continue;
        const Bytes disconnect = ip::frame(0x0209, ip::concat({{answer[6], 0x00}, endpoint}));
        if (answer[7] == 0)
            socket.sendTo(disconnect.data(), static_cast<int>(disconnect.size()), server);
        return answer[7];
    }
    return -1;
}

TEST_F(RoutingBesideAServer, TheServersTunnelsStayItsOwnWhileRoutingCarriesBothWays)
{
    ASSERT_EQ(server->address(), "10.201.0.1");  // the raw client's endpoint
    // The tunnel that was up before the routing port opened keeps its heartbeats answered.
    const int answered = heartbeatAnswers();
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    while (heartbeatAnswers() < answered + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(heartbeatAnswers(), answered + 3);
    EXPECT_TRUE(serverTunnel->isOpen());

    // New tunnels open: ours and a raw client's.
    const auto second = tunnelToServer();
    EXPECT_NO_THROW(second->open());
    EXPECT_EQ(rawTunnelConnectStatus(server->address(), server->port()), 0);

    // Routing still carries group telegrams both ways, to and from a tunnel of the routing peer.
    auto peerTunnel = openTunnel();
    ConnectorProbe peerTunnelProbe(*peerTunnel);
    ConnectorProbe routingProbe(*port);
    port->send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 03 01 00 81")));
    EXPECT_TRUE(hasIndicationTo(peerTunnelProbe, 0x0A, 0x03));
    peerTunnel->send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 05 01 00 80")));
    EXPECT_TRUE(hasIndicationTo(routingProbe, 0x0A, 0x05));
}

}  // namespace
}  // namespace talvo::test
