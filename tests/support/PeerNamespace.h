// PeerNamespace: a network namespace beside the test's own, joined to it by a veth pair, for peers
// that must not share the test's namespace (a router or server whose multicast the test receives
// once, from another address). The test's side of the pair is tva<n> with 10.211.<n>.1, the peer's
// side tvb<n> with 10.211.<n>.2; multicast is routed onto the pair on both sides. A placeholder
// process keeps the namespace alive: programs are started inside it with commandPrefix(), and
// runInside() runs a function on a thread that has entered it (sockets made there belong to it).
// The destructor stops the placeholder by its process id; the namespace and the link go with it.
// Only for programs that run in a namespace of their own (it adds interfaces).
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace talvo::test {

class PeerNamespace
{
public:
    // Empty when a peer namespace can be made here; otherwise why not.
    static std::string unavailableReason();

    // index 1 to 9 names the link and the subnet. std::runtime_error when it cannot be made.
    explicit PeerNamespace(unsigned int index);
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    // This namespace's address on the link, and the peer's.
    const std::string& localAddress() const { return _localAddress; }
    const std::string& peerAddress() const { return _peerAddress; }
    // "nsenter -t <placeholder> -n ": put before a command line to run it in the peer namespace.
    std::string commandPrefix() const;
    pid_t placeholder() const { return _placeholder; }
    // Runs the function on a thread inside the peer namespace and waits for it; its exception passes on.
    void runInside(const std::function<void()>& function) const;

private:
    void stop();

    std::string _localAddress;
    std::string _peerAddress;
    pid_t _placeholder = -1;
};

}  // namespace talvo::test
