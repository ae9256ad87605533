/*
 * Starts one or two knxd servers inside a new peer network namespace and blocks until each answers
 * a KNXnet/IP search. The constructor makes the log file, then the PeerNamespace, then spawns each
 * server through nsenter into the namespace's placeholder process, and polls with multicast
 * searches. Any failure on the way runs stop(), which the destructor also calls. The servers are
 * told apart by individual addresses, names and unix sockets derived from their number.
 */
#include "support/KnxdPeer.h"

#include "support/ChildProcess.h"
#include "support/Knxd.h"
#include "support/TestEnvironment.h"

#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace talvo::test {

namespace {

constexpr auto SetUpWait = std::chrono::seconds(10);

}  // namespace

std::string KnxdPeer::unavailableReason()
{
    std::string reason = Knxd::unavailableReason();
    // The program is checked only when the namespace check passed, so the namespace reason wins
    // when both apply.
    if (reason.empty() && !hasProgram("knxd"))
        reason = "knxd is not installed";
    return reason;
}

KnxdPeer::KnxdPeer(unsigned int index, unsigned int servers)
    : _index(index)
{
    _logPath = makeLogFile("talvo-knxd-peer");
    try {
        _namespace = std::make_unique<PeerNamespace>(index);
        for (unsigned int server = 0; server < servers; ++server)
            startServer(server);
        waitForSearchAnswers();
    } catch (...) {
        stop();
        throw;
    }
}

KnxdPeer::~KnxdPeer()
{
    stop();
}

void KnxdPeer::startServer(unsigned int server)
{
    // Server 0 gets area "1": its own address 0.1.1, tunnel addresses from 0.1.2 on, the name
    // peer<index>-1 and the socket <log>-1.sock.
    const std::string area = std::to_string(server + 1);
    const std::string socket = _logPath + "-" + area + ".sock";
    // The path is recorded before the spawn, so stop() unlinks it even when the spawn throws.
    _sockets.push_back(socket);
    _servers.push_back(spawnProcess({"nsenter", "-t", std::to_string(_namespace->placeholder()), "-n", "knxd", "-e",
                                     "0." + area + ".1", "-E", "0." + area + ".2:8", "-n",
                                     "peer" + std::to_string(_index) + "-" + area, "-u", socket, "-D", "-T", "-R",
                                     "-S", "-b", "dummy:"},
                                    _logPath));
}

std::string KnxdPeer::knxtoolUrl(unsigned int server) const
{
    return "local:" + _sockets.at(server);
}

void KnxdPeer::waitForSearchAnswers() const
{
    Poco::Net::MulticastSocket socket;
    socket.bind(Poco::Net::SocketAddress(localAddress(), 0), false);
    socket.setInterface(Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(localAddress())));
    const Poco::Net::SocketAddress own = socket.address();
    const Poco::Net::IPAddress host = own.host();
    const auto* ip = static_cast<const unsigned char*>(host.addr());
    // A search request: header 06 10, service 0x0201, total length 0x000E (14 bytes), then an
    // 8-byte endpoint with protocol 01 and this socket's IPv4 address and port, so the answers
    // come back to this socket.
    const std::vector<unsigned char> search{0x06, 0x10, 0x02, 0x01, 0x00, 0x0E, 0x08, 0x01, ip[0], ip[1], ip[2], ip[3],
                                            static_cast<unsigned char>(own.port() >> 8),
                                            static_cast<unsigned char>(own.port() & 0xFF)};
    const auto deadline = std::chrono::steady_clock::now() + SetUpWait;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const pid_t server : _servers) {
            if (hasProcessEnded(server))
                throw std::runtime_error("knxd ended at start: " + logTail(_logPath));
        }
        socket.sendTo(search.data(), static_cast<int>(search.size()), Poco::Net::SocketAddress("224.0.23.12", 3671));
        // The servers answer from one address: tell them apart by their individual address.
        std::set<unsigned short> answered;
        // Reads answers until 200 ms pass without one. Each round sends a new search and starts an
        // empty set, so every server has to answer within the same round.
        while (socket.poll(Poco::Timespan(0, 200 * 1000), Poco::Net::Socket::SELECT_READ)) {
            unsigned char answer[300];
            Poco::Net::SocketAddress sender;
            const int length = socket.receiveFrom(answer, sizeof answer, sender);
            // 0x0202 is the search response. After the 6-byte header and the 8-byte endpoint, the
            // device block starts at byte 14 with length, type, medium and status, so bytes 18 and
            // 19 hold the individual address; the length check makes sure they were received.
            if (length >= 20 && answer[2] == 0x02 && answer[3] == 0x02)
                answered.insert(static_cast<unsigned short>((answer[18] << 8) | answer[19]));
        }
        if (answered.size() >= _servers.size())
            return;
    }
    throw std::runtime_error("knxd does not answer a search on " + peerAddress() + ": " + logTail(_logPath));
}

// Also runs on the constructor's failure path, where the server list may be empty and the
// namespace null. Servers end before the namespace goes.
void KnxdPeer::stop()
{
    for (const pid_t server : _servers)
        terminateProcess(server);
    _servers.clear();
    _namespace.reset();
    for (const auto& socket : _sockets)
        ::unlink(socket.c_str());
    ::unlink(_logPath.c_str());
}

}  // namespace talvo::test
