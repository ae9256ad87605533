#include "support/Knxd.h"

#include "support/ChildProcess.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <csignal>
#include <stdexcept>

#include <unistd.h>

namespace talvo::test {

const std::string Knxd::Address = "10.201.0.1";

namespace {

// A port that nothing on the host uses at this moment.
unsigned short freeUdpPort()
{
    Poco::Net::DatagramSocket probe;
    probe.bind(Poco::Net::SocketAddress(Knxd::Address, 0), false);
    return probe.address().port();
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

Knxd::Knxd(Routing routing) : _routing(routing == Routing::On)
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
    std::vector<std::string> command = {"knxd", "-e", "0.0.1", "-E", "0.0.2:8", "-n", "talvo-test", "-D", "-T"};
    if (_routing)
        command.push_back("-R");
    command.insert(command.end(), {"-S224.0.23.12:" + std::to_string(_port), "-b", "dummy:"});
    _pid = spawnProcess(command, _logPath);
    try {
        waitForDescriptionResponse(_pid, _logPath, Address, Address, _port);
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
