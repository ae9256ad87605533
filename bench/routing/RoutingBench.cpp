// The routing port's traffic: routing indications through the receive path and its link-layer
// filters up to the port's listeners, one send that waits for its echo and confirmation, and the
// port receiving a stream of indications through a real socket beside a plain receiver.
//
// RoutingUnderTraffic is the loss figure: a sender in a peer namespace multicasts 50 000 routing
// indications onto 224.0.23.12, paced at 20 000/s (argument 20000) or as fast as it can (argument
// 0), while two receivers on the same group and interface count what reaches them: the routing
// port (counted at its listeners) and the anchor, a plain receiver (one socket with the system's
// default receive buffer, one thread in a blocking receive, nothing else). Counters "ours" and
// "plain" are the indications each got in the same run, "ours_dropped" and "plain_dropped" what
// the kernel dropped at each socket for a full receive buffer. Run it inside the test namespace, quiet
// and with the machine loaded, with repetitions for medians:
//   unshare --net bash scripts/in-test-namespace.sh <build>/bench/routing/vormek_routing_bench \
//     --benchmark_filter=UnderTraffic --benchmark_repetitions=5
#include "access/core/AccessPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "support/PeerNamespace.h"

#include <Poco/Logger.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using vormek::access::KnxNetIpPacket;
using vormek::access::KnxPacket;
using vormek::access::RoutingPort;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

const std::string Group = "224.0.23.12";
constexpr unsigned short RoutingUdpPort = 3671;
constexpr int IndicationsPerRun = 50000;

// ROUTING_INDICATION of a group write 1/2/3 = 1 from 1.1.5.
const Bytes Indication{0x06, 0x10, 0x05, 0x30, 0x00, 0x11, 0x29, 0x00, 0xBC,
                       0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81};

void RoutingIndicationsReceived(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    RoutingPort port;
    port.setProperty("knx.layer", 1u);
    port.setNotificationsEnabled(true);
    // The listeners run on the port's notification thread, which may still be in one when this
    // returns: the count is theirs as much as this function's.
    const auto delivered = std::make_shared<std::atomic<long>>(0);
    boost::signals2::scoped_connection connection =
        port.getPacketSignal().connect([delivered](vormek::connector::PacketPtr, int) { ++*delivered; });
    const auto packet = std::make_shared<KnxNetIpPacket>(Indication);
    for (auto _ : state)
        port.onKnxNetIpPacket(packet);
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = static_cast<double>(delivered->load());
}
BENCHMARK(RoutingIndicationsReceived);

void SendAtDelayZero(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    RoutingPort port;
    port.setProperty("knx.ip.routing.network_interface", std::string("10.201.0.1"));
    port.setProperty("knx.ip.routing.delay_time", 0u);
    try {
        port.open();
    } catch (const Poco::Exception& e) {
        state.SkipWithError(("no test interface here: " + e.displayText()).c_str());
        return;
    }
    const std::vector<unsigned char> request{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81};
    for (auto _ : state)
        port.send(std::make_shared<KnxPacket>(request));
    port.close();
}
BENCHMARK(SendAtDelayZero)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The anchor: one socket on the group with the system's default receive buffer, one thread
// blocked in receive, counting routing indications.
class PlainReceiver
{
public:
    explicit PlainReceiver(const std::string& interfaceAddress)
    {
        const auto interface = Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(interfaceAddress));
        _socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), RoutingUdpPort), true, false);
        _socket.impl()->setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
        _socket.joinGroup(Poco::Net::IPAddress(Group), interface);
        _socket.setReceiveTimeout(Poco::Timespan(0, 100 * 1000));
        _thread = std::thread([this] { receive(); });
    }
    ~PlainReceiver()
    {
        _running = false;
        _thread.join();
        _socket.close();
    }
    long count() const { return _count; }
    int descriptor() const { return _socket.impl()->sockfd(); }

private:
    void receive()
    {
        unsigned char datagram[512];
        while (_running) {
            try {
                const int length = _socket.receiveBytes(datagram, sizeof datagram);
                if (length >= 4 && datagram[2] == 0x05 && datagram[3] == 0x30)
                    ++_count;
            } catch (const Poco::TimeoutException&) {
                // Looks at the running flag again.
            }
        }
    }

    Poco::Net::MulticastSocket _socket;
    std::atomic<bool> _running{true};
    std::atomic<long> _count{0};
    std::thread _thread;
};

// Multicasts the indications from the peer namespace: rate 0 sends back to back.
void sendIndications(const talvo::test::PeerNamespace& peer, int count, int ratePerSecond)
{
    Poco::Net::MulticastSocket socket;
    peer.runInside([&] {
        socket = Poco::Net::MulticastSocket();
        socket.bind(Poco::Net::SocketAddress(peer.peerAddress(), 0), false);
        socket.setInterface(Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(peer.peerAddress())));
        socket.setLoopback(false);
    });
    const Poco::Net::SocketAddress destination(Group, RoutingUdpPort);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (ratePerSecond > 0) {
            const Clock::time_point due = start + std::chrono::microseconds(1000000LL * i / ratePerSecond);
            while (Clock::now() < due) {
            }
        }
        socket.sendTo(Indication.data(), static_cast<int>(Indication.size()), destination);
    }
}

// The datagrams the kernel dropped at the sockets bound to the routing port because their receive
// buffer was full (the drops column of /proc/net/udp): the plain receiver's (by its descriptor's
// inode) and the other one's (the routing port's).
std::pair<long, long> socketDrops(int plainDescriptor)
{
    struct stat plain = {};
    ::fstat(plainDescriptor, &plain);
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    std::pair<long, long> drops{0, 0};
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode, references, pointer;
        long dropped = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode >>
            references >> pointer >> dropped;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, ":0E57") == 0)
            (std::stoul(inode) == plain.st_ino ? drops.second : drops.first) += dropped;
    }
    return drops;
}

void RoutingUnderTraffic(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    if (const std::string reason = talvo::test::PeerNamespace::unavailableReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    talvo::test::PeerNamespace peer(9);
    const int rate = static_cast<int>(state.range(0));
    long ours = 0;
    long plain = 0;
    std::pair<long, long> drops;
    for (auto _ : state) {
        RoutingPort port;
        port.setProperty("knx.ip.routing.network_interface", peer.localAddress());
        const auto received = std::make_shared<std::atomic<long>>(0);  // as above
        boost::signals2::scoped_connection connection =
            port.getPacketSignal().connect([received](const vormek::connector::PacketPtr& packet, int direction) {
                if (direction == 0 && !packet->getBuffer().empty() && packet->getBuffer()[0] == 0x29)
                    ++*received;
            });
        port.open();
        PlainReceiver anchor(peer.localAddress());
        sendIndications(peer, IndicationsPerRun, rate);
        // Until every indication has arrived or was dropped at its socket: on a starved machine the
        // last ones may take long through the port's threads, and closing the port would drop them.
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            drops = socketDrops(anchor.descriptor());
        } while (Clock::now() < deadline && (*received + drops.first < IndicationsPerRun ||
                                             anchor.count() + drops.second < IndicationsPerRun));
        ours = *received;
        plain = anchor.count();
        port.close();
    }
    state.counters["sent"] = IndicationsPerRun;
    state.counters["ours"] = static_cast<double>(ours);
    state.counters["plain"] = static_cast<double>(plain);
    state.counters["ours_dropped"] = static_cast<double>(drops.first);
    state.counters["plain_dropped"] = static_cast<double>(drops.second);
}
BENCHMARK(RoutingUnderTraffic)->Arg(20000)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
