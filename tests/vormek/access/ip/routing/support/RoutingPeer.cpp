/*
 * Sets the test namespace's two interfaces to take datagrams from each other's local address,
 * waits for their links, then binds a multicast socket to UDP port 3671, joins the groups on the
 * chosen interface and starts a receiving thread. That thread polls every 20 ms and stores each
 * datagram with its arrival time under the mutex. It then wakes any waiter and, once answerEach
 * has set a non-empty answer, sends that answer straight back to the standard group.
 * waitForDatagrams and arrivals read the same list under the same mutex, and the destructor stops
 * the thread before it closes the socket.
 */
#include "RoutingPeer.h"

#include "support/ProbePatience.h"

#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <fstream>

#include <netinet/in.h>

namespace talvo::test {

const std::string RoutingPeer::PortInterface = "10.201.0.1";
const std::string RoutingPeer::PeerInterface = "10.201.0.2";

namespace {

// Both addresses are local to the test namespace: let each interface take datagrams from the other.
void acceptLocalSources()
{
    // "all" and each interface get accept_local 1, which admits datagrams whose source is a local
    // address, and rp_filter 0, which turns reverse-path filtering off.
    for (const char* interface : {"all", "tv0", "tv1"}) {
        const std::string base = std::string("/proc/sys/net/ipv4/conf/") + interface + "/";
        std::ofstream(base + "accept_local") << "1\n";
        std::ofstream(base + "rp_filter") << "0\n";
    }
}

// A veth link carries nothing until its carrier is up, a moment after the namespace script set it up.
void waitUntilLinksAreUp()
{
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    for (const char* interface : {"tv0", "tv1"}) {
        for (;;) {
            // One deadline covers both links. Once it has passed, the loop gives up without an
            // error and the constructor goes on.
            if (Poco::Net::NetworkInterface::forName(interface).isRunning() ||
                std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace

RoutingPeer::RoutingPeer(const std::vector<std::string>& groups, const std::string& interfaceAddress)
{
    acceptLocalSources();
    waitUntilLinksAreUp();
    const auto interface = Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(interfaceAddress));
    // Binds to the wildcard address and port 3671 with address reuse on, so the socket can share
    // the port with another socket on this host.
    _socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), 3671), true, false);
    // IP_MULTICAST_ALL off makes the socket receive only the groups it joined itself, not every
    // group joined anywhere on the host.
    _socket.impl()->setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
    _socket.setInterface(interface);
    // With loopback off, its own sends are not looped back to sockets of this host.
    _socket.setLoopback(false);
    for (const auto& group : groups)
        _socket.joinGroup(Poco::Net::IPAddress(group), interface);
    _receiver = std::thread([this] { receive(); });
}

RoutingPeer::~RoutingPeer()
{
    // Clearing the flag ends the receive loop within one 20 ms poll. The join comes before close,
    // so the thread never touches a closed socket.
    _running = false;
    _receiver.join();
    _socket.close();
}

void RoutingPeer::send(const Bytes& datagram, const std::string& group)
{
    _socket.sendTo(datagram.data(), static_cast<int>(datagram.size()), Poco::Net::SocketAddress(group, 3671));
}

void RoutingPeer::answerEach(const Bytes& answer)
{
    std::lock_guard<std::mutex> guard(_mutex);
    _answer = answer;
}

void RoutingPeer::receive()
{
    while (_running) {
        if (!_socket.poll(Poco::Timespan(0, 20 * 1000), Poco::Net::Socket::SELECT_READ))
            continue;
        Bytes datagram(2000);
        Poco::Net::SocketAddress sender;
        const int length = _socket.receiveFrom(datagram.data(), static_cast<int>(datagram.size()), sender);
        // A negative receive count becomes an empty datagram rather than a huge size_t resize.
        datagram.resize(static_cast<std::size_t>(std::max(length, 0)));
        std::lock_guard<std::mutex> guard(_mutex);
        _arrivals.push_back({datagram, Clock::now()});
        _arrived.notify_all();
        // The answer goes out while the mutex is still held, so answerEach cannot replace it
        // mid-send.
        if (!_answer.empty())
            send(_answer);
    }
}

bool RoutingPeer::waitForDatagrams(std::size_t n) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _arrived.wait_for(lock, ProbePatience, [&] { return _arrivals.size() >= n; });
}

std::vector<RoutingPeer::Arrival> RoutingPeer::arrivals() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _arrivals;
}

RoutingPeer::Bytes knxNetIpFrame(unsigned short serviceType, const RoutingPeer::Bytes& body)
{
    // Example: a 4-byte body gives a total of 10, written big-endian as 00 0A after 06 10 and the
    // service type's high and low bytes.
    const auto total = static_cast<unsigned short>(6 + body.size());
    RoutingPeer::Bytes frame{0x06, 0x10, static_cast<unsigned char>(serviceType >> 8),
                             static_cast<unsigned char>(serviceType & 0xFF), static_cast<unsigned char>(total >> 8),
                             static_cast<unsigned char>(total & 0xFF)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace talvo::test
