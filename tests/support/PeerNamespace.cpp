/*
 * Builds a network namespace for a peer and joins it to this one by a veth pair with a /24 address
 * at each end. A sleeping "unshare -n" child keeps the namespace alive and is its handle, for
 * nsenter commands and for setns in runInside. Construction takes the index claim, clears a
 * leftover link, starts the placeholder, waits until its namespace differs from this process's,
 * then configures both ends. stop() undoes this and also runs when construction fails.
 */
#include "support/PeerNamespace.h"

#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

namespace talvo::test {

namespace {

constexpr auto SetUpWait = std::chrono::seconds(10);
// Another holder of an index has it for one test.
constexpr auto ClaimWait = std::chrono::minutes(2);

// The target of the process's net namespace link; empty when it cannot be read, for instance
// before the process exists or after it has ended.
std::string namespaceOf(pid_t pid)
{
    char target[128] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/ns/net";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Standard error is folded into the output, so a failing command's message reaches the exception
// text.
void run(const std::string& commandLine)
{
    const CommandResult result = runCommand(commandLine + " 2>&1");
    if (result.exitCode != 0)
        throw std::runtime_error(commandLine + ": " + result.output);
}

// Removes the veth link, which removes its other end at once, and waits until the name is free;
// false when it stays. A link whose other end's namespace the kernel is removing may go meanwhile.
bool removeLink(const std::string& link)
{
    if (::if_nametoindex(link.c_str()) == 0)
        return true;
    // The exit code is ignored; the wait below decides whether the link went.
    runCommand("ip link del " + link + " 2>/dev/null");
    const auto deadline = std::chrono::steady_clock::now() + SetUpWait;
    while (::if_nametoindex(link.c_str()) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

std::string PeerNamespace::unavailableReason()
{
    // The test namespace's own address: never add links to the host's namespace.
    if (runCommand("ip -o addr show to 10.201.0.1").output.empty())
        return "a peer namespace is made only inside the test network namespace "
               "(scripts/in-test-namespace.sh): 10.201.0.1 is not a local address here";
    for (const char* program : {"unshare", "nsenter"}) {
        if (!hasProgram(program))
            return std::string(program) + " is not installed";
    }
    return {};
}

PeerNamespace::PeerNamespace(unsigned int index)
    : _link("tva" + std::to_string(index))
    , _localAddress("10.211." + std::to_string(index) + ".1")
    , _peerAddress("10.211." + std::to_string(index) + ".2")
{
    const std::string n = std::to_string(index);
    // Claimed before touching the link, so two programs in this namespace with the same index
    // never delete and recreate the same tva<n>.
    _claim.take("talvo-peer-namespace-" + n, ClaimWait);
    try {
        // Left by a process that ended without its destructor.
        if (!removeLink(_link))
            throw std::runtime_error("an earlier " + _link + " does not go");
        _placeholder = spawnProcess({"unshare", "-n", "sleep", "3600"});
        const std::string own = namespaceOf(::getpid());
        const auto deadline = std::chrono::steady_clock::now() + SetUpWait;
        // Right after the spawn the placeholder may still show this process's namespace, or none.
        // Moving tvb<n> before it has its own would put that end in the wrong namespace.
        while (namespaceOf(_placeholder) == own || namespaceOf(_placeholder).empty()) {
            if (std::chrono::steady_clock::now() > deadline || hasProcessEnded(_placeholder))
                throw std::runtime_error("the peer namespace did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string peer = commandPrefix();
        run("ip link add " + _link + " type veth peer name tvb" + n);
        run("ip link set tvb" + n + " netns " + std::to_string(_placeholder));
        run("ip addr add " + _localAddress + "/24 dev " + _link);
        run("ip link set " + _link + " up");
        run(peer + "ip link set lo up");
        run(peer + "ip addr add " + _peerAddress + "/24 dev tvb" + n);
        run(peer + "ip link set tvb" + n + " up");
        run(peer + "ip route add 224.0.0.0/4 dev tvb" + n);
    } catch (...) {
        stop();
        throw;
    }
}

PeerNamespace::~PeerNamespace()
{
    stop();
}

std::string PeerNamespace::commandPrefix() const
{
    return "nsenter -t " + std::to_string(_placeholder) + " -n ";
}

void PeerNamespace::runInside(const std::function<void()>& function) const
{
    std::exception_ptr failure;
    // setns runs in a new thread, so only it enters the peer namespace and the caller's thread
    // keeps its own; sockets made by the function belong to the peer. Capturing by reference holds
    // because the thread is joined before return.
    std::thread inside([&] {
        try {
            const std::string path = "/proc/" + std::to_string(_placeholder) + "/ns/net";
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + path);
            // Only this thread changes its namespace.
            const int entered = ::setns(fd, CLONE_NEWNET);
            ::close(fd);
            if (entered != 0)
                throw std::runtime_error("cannot enter the peer namespace");
            function();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    inside.join();
    // An exception from inside the thread is carried out by exception_ptr and thrown again in the
    // caller.
    if (failure)
        std::rethrow_exception(failure);
}

void PeerNamespace::stop()
{
    // Safe after a partial construction: a missing link counts as removed and an unset placeholder
    // is skipped. A leftover link is only reported, since the destructor calls this and must not
    // throw.
    if (!removeLink(_link))
        std::cerr << _link << " stays after its removal\n";
    if (_placeholder > 0)
        terminateProcess(_placeholder);
    _placeholder = -1;
    // The claim goes last, once the link is gone, so the next holder of the index never meets this
    // link.
    _claim.release();
}

}  // namespace talvo::test
