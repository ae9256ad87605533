/*
 * Starts outside programs with fork and execvp, optionally sending their output to a log file or
 * their standard input and output through pipes, and ends them with SIGTERM and then SIGKILL. Each
 * child is tied to its parent by PR_SET_PDEATHSIG, and each wait on a child reaps it through
 * waitpid. waitForDescriptionResponse polls a KNXnet/IP server with DESCRIPTION_REQUESTs until one
 * is answered, and puts the log's tail into the exception when the server ends or stays silent.
 */
#include "support/ChildProcess.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::test {

namespace {

// Bounds for waitForDescriptionResponse and for the SIGTERM grace period in terminateProcess.
constexpr auto AnswerWait = std::chrono::seconds(10);
constexpr auto TerminateWait = std::chrono::seconds(5);

// DESCRIPTION_REQUEST naming the sending socket as the address to answer to.
std::vector<unsigned char> descriptionRequest(const Poco::Net::SocketAddress& own)
{
    const Poco::Net::IPAddress host = own.host();
    // Four address bytes are read, as for an IPv4 host.
    const auto* ip = static_cast<const unsigned char*>(host.addr());
    // Fourteen bytes in all: the 6-byte header and an 8-byte endpoint with the four address bytes
    // and the port, high byte first.
    return {0x06, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, ip[0], ip[1], ip[2], ip[3],
            static_cast<unsigned char>(own.port() >> 8), static_cast<unsigned char>(own.port() & 0xFF)};
}

// Forks and execs the program with stdout and stderr in the log file (none: the test's own); the
// child puts its standard input and output on the descriptors given (-1: leaves them).
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logPath, int childInput, int childOutput)
{
    // execvp needs writable char pointers, so the strings are copied and pointed into; the copies
    // live in this frame, where the child calls execvp.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Taken before the fork so the child can compare it with its own parent.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork for " + arguments.at(0));
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The child ends with the test process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child ends itself.
        if (::getppid() != parent)
            ::_exit(127);
        if (!logPath.empty()) {
            // O_TRUNC without O_CREAT: the log file must already exist, as makeLogFile leaves it;
            // when it does not, the output stays where it was.
            const int log = ::open(logPath.c_str(), O_WRONLY | O_TRUNC);
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
                ::close(log);
            }
        }
        if (childInput >= 0)
            ::dup2(childInput, STDIN_FILENO);
        // The pipe is set after the log, so when both are given stdout goes to the pipe and only
        // stderr to the log.
        if (childOutput >= 0)
            ::dup2(childOutput, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

std::string makeLogFile(const std::string& prefix)
{
    // mkstemp replaces the six X characters in place, so the path string must be writable.
    std::string path = "/tmp/" + prefix + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("cannot create the log file " + path);
    ::close(fd);
    return path;
}

pid_t spawnProcess(const std::vector<std::string>& arguments, const std::string& logPath)
{
    return spawn(arguments, logPath, -1, -1);
}

PipedProcess spawnPipedProcess(const std::vector<std::string>& arguments, const std::string& logPath)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these ends out of other children; the copies dup2 makes in the child have no
    // close-on-exec flag, so its stdin and stdout survive the exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + arguments.at(0));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("cannot make a pipe for " + arguments.at(0));
    }
    PipedProcess process;
    try {
        process.pid = spawn(arguments, logPath, toChild[0], fromChild[1]);
    } catch (...) {
        for (const int end : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(end);
        throw;
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The parent keeps only the write end of the child's input and the read end of its output; its
    // copies of the other ends are closed, so the child sees end of file once the parent closes
    // input.
    process.input = toChild[1];
    process.output = fromChild[0];
    return process;
}

void terminateProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // A process exit has no descriptor to wait on with a time-out; look at it until it is gone.
    const auto deadline = std::chrono::steady_clock::now() + TerminateWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // hasProcessEnded reaps the child, so this path needs no further waitpid.
        if (hasProcessEnded(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool hasProcessEnded(pid_t pid)
{
    // With WNOHANG waitpid returns 0 while the child runs and -1 when there is no such child, and
    // both give false.
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

std::string logTail(const std::string& logPath)
{
    std::ifstream log(logPath);
    std::ostringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    // Keeps the last 2000 characters; a shorter log is returned whole.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

void waitForDescriptionResponse(pid_t pid, const std::string& logPath, const std::string& localAddress,
                                const std::string& serverAddress, unsigned short port)
{
    Poco::Net::DatagramSocket socket;
    // Port 0 lets the system choose a free port, which the request then names as the address to
    // answer to.
    socket.bind(Poco::Net::SocketAddress(localAddress, 0), false);
    const Poco::Net::SocketAddress server(serverAddress, port);
    const std::vector<unsigned char> request = descriptionRequest(socket.address());
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasProcessEnded(pid))
            throw std::runtime_error("the server ended at start: " + logTail(logPath));
        // The request is sent again on every round, so a server that was not yet listening is
        // reached by a later one.
        socket.sendTo(request.data(), static_cast<int>(request.size()), server);
        if (socket.poll(Poco::Timespan(0, 100 * 1000), Poco::Net::Socket::SELECT_READ)) {
            unsigned char answer[300];
            Poco::Net::SocketAddress sender;
            // Accepted only with at least four bytes and service type 0x0204,
            // DESCRIPTION_RESPONSE, in bytes 2 and 3; anything else is ignored and the loop goes
            // on.
            if (socket.receiveFrom(answer, sizeof answer, sender) >= 4 && answer[2] == 0x02 && answer[3] == 0x04)
                return;
        }
    }
    throw std::runtime_error("the server does not answer on " + serverAddress + ":" + std::to_string(port) + ": " +
                             logTail(logPath));
}

}  // namespace talvo::test
