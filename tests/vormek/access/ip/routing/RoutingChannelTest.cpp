// The routing channel's ends: a send that waits for an echo that cannot come or whose place among
// the received datagrams comes too late, and a receive worker that ends on a socket error.
#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingPort.h"
#include "support/PortProbes.h"
#include "support/RoutingPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using talvo::test::RoutingPeer;
using vormek::access::KnxNetIpRoutingChannel;
using Clock = std::chrono::steady_clock;

namespace {

// The descriptor of this process's one socket bound to UDP port 3671 (-1 when there is none).
int routingSocketDescriptor()
{
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, ":0E57") == 0)
            inodes.insert("socket:[" + inode + "]");
    }
    DIR* descriptors = ::opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = ::readdir(descriptors)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) > 0 && inodes.count(target) != 0)
            found = std::atoi(entry->d_name);
    }
    ::closedir(descriptors);
    return found;
}

TEST(RoutingChannel, CloseEndsASendThatWaitsForItsEcho)
{
    KnxNetIpRoutingChannel channel("224.0.23.12", RoutingPeer::PortInterface, 16);
    channel.setEchoTimeout(60000);
    channel.open();
    channel.stopRx();  // nobody takes the echo now
    const auto frame =
        std::make_shared<vormek::access::KnxPacket>(std::vector<unsigned char>{0x06, 0x10, 0x05, 0x30, 0x00, 0x06});
    std::atomic<bool> refused{false};
    std::thread sending([&] {
        try {
            channel.send(frame);
        } catch (const vormek::access::PortOpenException&) {
            refused = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    channel.close();
    sending.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(refused);
}

// An echo that does not come back is the caller's LDataConfirmTimeoutException, which the routing
// port logs as its one line: the channel adds none at information level or above.
TEST(RoutingChannel, EchoTimeOutIsTheCallersException)
{
    KnxNetIpRoutingChannel channel("224.0.23.12", RoutingPeer::PortInterface, 16);
    channel.setEchoTimeout(100);
    channel.open();
    channel.stopRx();  // nobody takes the echo now
    talvo::test::LogCapture log("knx.access.RoutingPort", Poco::Message::PRIO_INFORMATION);
    EXPECT_THROW(channel.send(std::make_shared<vormek::access::KnxPacket>(
                     std::vector<unsigned char>{0x06, 0x10, 0x05, 0x30, 0x00, 0x06})),
                 vormek::access::LDataConfirmTimeoutException);
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
}

// The echo of a send takes its place behind a datagram whose delivery holds the delivering thread
// until the send has ended (its time-out passed, or the channel closed): once reached, it confirms
// nothing.
TEST(RoutingChannel, AnEchoReachedAfterItsSendEndedConfirmsNothing)
{
    const auto frame = std::make_shared<vormek::access::KnxPacket>(
        std::vector<unsigned char>{0x06, 0x10, 0x05, 0x30, 0x00, 0x06});
    RoutingPeer peer;
    RoutingPeer observer({"224.0.23.12"}, RoutingPeer::PortInterface);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "timed out");
        KnxNetIpRoutingChannel channel("224.0.23.12", RoutingPeer::PortInterface, 16);
        channel.setEchoTimeout(close ? 60000 : 200);
        std::atomic<int> confirmations{0};
        channel.setEchoListener([&] { ++confirmations; });
        std::promise<void> ended;
        std::shared_future<void> sendEnded = ended.get_future().share();
        std::promise<void> held;
        boost::signals2::scoped_connection holding =
            channel.getPacketSignal().connect([&](const vormek::connector::PacketPtr&, int direction) {
                if (direction != vormek::connector::Packet::Received)
                    return;
                held.set_value();
                sendEnded.wait_for(talvo::test::ProbePatience);
            });
        channel.open();
        const std::size_t arrived = observer.arrivals().size();
        peer.send(frame->getBuffer());
        ASSERT_EQ(held.get_future().wait_for(talvo::test::ProbePatience), std::future_status::ready);
        if (close) {
            std::thread sending([&] {
                EXPECT_THROW(channel.send(frame), vormek::access::PortOpenException);
                ended.set_value();
            });
            // The echo reached the socket.
            EXPECT_TRUE(observer.waitForDatagrams(arrived + 2));
            channel.close();
            sending.join();
        } else {
            EXPECT_THROW(channel.send(frame), vormek::access::LDataConfirmTimeoutException);
            ended.set_value();
            // The next send's echo comes after the first one's.
            channel.send(frame);
        }
        EXPECT_EQ(confirmations, close ? 0 : 1);
    }
}

// The time-out passes while the echo's listener runs: the send has succeeded.
TEST(RoutingChannel, ASendWhoseEchoListenerRunsPastItsTimeOutSucceeds)
{
    KnxNetIpRoutingChannel channel("224.0.23.12", RoutingPeer::PortInterface, 16);
    channel.setEchoTimeout(100);
    std::atomic<int> confirmations{0};
    channel.setEchoListener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++confirmations;
    });
    channel.open();
    EXPECT_NO_THROW(channel.send(std::make_shared<vormek::access::KnxPacket>(
        std::vector<unsigned char>{0x06, 0x10, 0x05, 0x30, 0x00, 0x06})));
    EXPECT_EQ(confirmations, 1);
}

// A socket error while receiving ends the channel's receive worker, which the port's listeners
// learn as event 5 (terminated).
TEST(RoutingChannel, EndOfTheReceiveWorkerReachesThePortAsEvent5)
{
    vormek::access::RoutingPort port;
    port.setProperty("knx.ip.routing.network_interface", RoutingPeer::PortInterface);
    talvo::test::ConnectorProbe probe(port);
    port.open();
    const int socket = routingSocketDescriptor();
    ASSERT_GE(socket, 0);
    // The descriptor now reads as always ready but is no socket: the next receive fails.
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(::dup2(null, socket), 0);
    ::close(null);
    EXPECT_TRUE(probe.waitForEvent(KnxNetIpRoutingChannel::TerminatedEvent));
    port.close();
}

}  // namespace
