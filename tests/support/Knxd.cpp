#include "support/Knxd.h"

#include "support/ChildProcess.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace talvo::test {

const std::string Knxd::Address = "10.201.0.1";

namespace {

// Server ports lie below the kernel's ephemeral ports (32768 on): no socket bound to port 0 takes
// one, so a server's port stays free for it while it is stopped.
constexpr unsigned short FirstServerPort = 20000;
constexpr unsigned short ServerPorts = 12000;

// Whether a socket may bind the port on every address now.
bool isUdpPortFree(unsigned short port)
{
    try {
        Poco::Net::DatagramSocket probe;
        probe.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), port), false);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// A server port that no other Knxd of the network namespace holds (the claim keeps it this
// server's until the claim goes) and that nothing is bound to.
unsigned short claimServerPort(NamespaceClaim& claim)
{
    thread_local std::mt19937 random{std::random_device{}()};
    const unsigned int first = std::uniform_int_distribution<unsigned int>(0, ServerPorts - 1)(random);
    for (unsigned int step = 0; step < ServerPorts; ++step) {
        const auto port = static_cast<unsigned short>(FirstServerPort + (first + step) % ServerPorts);
        if (claim.tryTake("talvo-knxd-udp-" + std::to_string(port)) && isUdpPortFree(port))
            return port;
    }
    claim.release();
    throw std::runtime_error("no free UDP port for knxd");
}

// Whether a UDP socket of this network namespace is bound to the port.
bool isUdpPortBound(unsigned short port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        fields >> slot >> local;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}

// For a server without discovery, which answers nothing before a client connects.
void waitForBoundUdpPort(pid_t pid, const std::string& logPath, unsigned short port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasProcessEnded(pid))
            throw std::runtime_error("the server ended at start: " + logTail(logPath));
        if (isUdpPortBound(port))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the server has not bound port " + std::to_string(port) + ": " + logTail(logPath));
}

}  // namespace

std::string Knxd::unavailableReason()
{
    try {
        Poco::Net::DatagramSocket probe;
        probe.bind(Poco::Net::SocketAddress(Address, 0), false);
        return {};
    } catch (const std::exception&) {
        return "knxd runs only inside the test network namespace (scripts/in-test-namespace.sh): " + Address +
            " is not a local address here";
    }
}

Knxd::Knxd(Routing routing, Discovery discovery, unsigned short port)
    : _routing(routing == Routing::On)
    , _discovery(discovery == Discovery::On)
    , _port(port)
{
    char path[] = "/tmp/talvo-knxd-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot create the knxd log file");
    ::close(fd);
    _logPath = path;
    if (_port == 0)
        _port = claimServerPort(_portClaim);
    try {
        start();
    } catch (...) {
        ::unlink(_logPath.c_str());
        throw;
    }
}

Knxd::~Knxd()
{
    stop();
    ::unlink(_logPath.c_str());
}

void Knxd::start()
{
    if (isRunning())
        return;
    std::vector<std::string> command = {"knxd", "-e", "0.0.1", "-E", "0.0.2:8", "-n", "talvo-test", "-T"};
    if (_discovery)
        command.push_back("-D");
    if (_routing)
        command.push_back("-R");
    command.insert(command.end(), {"-S224.0.23.12:" + std::to_string(_port), "-b", "dummy:"});
    _pid = spawnProcess(command, _logPath);
    try {
        if (_discovery)
            waitForDescriptionResponse(_pid, _logPath, Address, Address, _port);
        else
            waitForBoundUdpPort(_pid, _logPath, _port);
    } catch (...) {
        stop();
        throw;
    }
}

void Knxd::stop()
{
    if (!isRunning())
        return;
    thaw();
    terminateProcess(_pid);
    _pid = -1;
}

void Knxd::freeze()
{
    if (isRunning())
        ::kill(_pid, SIGSTOP);
}

void Knxd::thaw()
{
    if (isRunning())
        ::kill(_pid, SIGCONT);
}

}  // namespace talvo::test
