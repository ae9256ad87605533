#include "support/Knxd.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::test {

const std::string Knxd::Address = "10.201.0.1";

namespace {

constexpr auto AnswerWait = std::chrono::seconds(10);
constexpr auto TerminateWait = std::chrono::seconds(5);

// A port that nothing on the host uses at this moment.
unsigned short freeUdpPort()
{
    Poco::Net::DatagramSocket probe;
    probe.bind(Poco::Net::SocketAddress(Knxd::Address, 0), false);
    return probe.address().port();
}

// DESCRIPTION_REQUEST naming the sending socket as the address to answer to.
std::vector<unsigned char> descriptionRequest(const Poco::Net::SocketAddress& own)
{
    const Poco::Net::IPAddress host = own.host();
    const auto* ip = static_cast<const unsigned char*>(host.addr());
    return {0x06, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, ip[0], ip[1], ip[2], ip[3],
            static_cast<unsigned char>(own.port() >> 8), static_cast<unsigned char>(own.port() & 0xFF)};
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

Knxd::Knxd()
{
    char path[] = "/tmp/talvo-knxd-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot create the knxd log file");
    ::close(fd);
    _logPath = path;
    _port = freeUdpPort();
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
    const std::string server = "-S224.0.23.12:" + std::to_string(_port);
    std::vector<std::string> arguments = {"knxd", "-e", "0.0.1", "-E", "0.0.2:8", "-n", "talvo-test",
                                          "-D", "-T", "-R", server, "-b", "dummy:"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork for knxd");
    if (pid == 0) {
        // Only async-signal-safe calls until exec. knxd ends with the test process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int log = ::open(_logPath.c_str(), O_WRONLY | O_TRUNC);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    _pid = pid;
    try {
        waitUntilAnswering();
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
    reap(SIGTERM);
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

void Knxd::reap(int signal)
{
    ::kill(_pid, signal);
    // A process exit has no descriptor to wait on with a time-out; look at it until it is gone.
    const auto deadline = std::chrono::steady_clock::now() + TerminateWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(_pid, nullptr, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
}

void Knxd::waitUntilAnswering()
{
    Poco::Net::DatagramSocket socket;
    socket.bind(Poco::Net::SocketAddress(Address, 0), false);
    const Poco::Net::SocketAddress server(Address, _port);
    const std::vector<unsigned char> request = descriptionRequest(socket.address());
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(_pid, nullptr, WNOHANG) == _pid) {
            _pid = -1;
            throw std::runtime_error("knxd ended at start: " + logTail());
        }
        socket.sendTo(request.data(), static_cast<int>(request.size()), server);
        if (socket.poll(Poco::Timespan(0, 100 * 1000), Poco::Net::Socket::SELECT_READ)) {
            unsigned char answer[300];
            Poco::Net::SocketAddress sender;
            if (socket.receiveFrom(answer, sizeof answer, sender) >= 4 && answer[2] == 0x02 && answer[3] == 0x04)
                return;
        }
    }
    throw std::runtime_error("knxd does not answer on port " + std::to_string(_port) + ": " + logTail());
}

std::string Knxd::logTail() const
{
    std::ifstream log(_logPath);
    std::ostringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

}  // namespace talvo::test
