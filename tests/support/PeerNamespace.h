// PeerNamespace: a network namespace beside the test's own, joined to it by a veth pair, for peers
// that must not share the test's namespace (a router or server whose multicast the test receives
// once, from another address). The test's side of the pair is tva<n> with 10.211.<n>.1, the peer's
// side tvb<n> with 10.211.<n>.2; multicast is routed onto the pair on both sides. A placeholder
// process keeps the namespace alive: programs are started inside it with commandPrefix(), and
// runInside() runs a function on a thread that has entered it (sockets made there belong to it).
// The placeholder ends with the thread that made the object (spawnProcess): make it on a thread
// that outlives it.
//
// An index is held by one PeerNamespace of the test's network namespace at a time (NamespaceClaim):
// the constructor waits while another holds it (CTest runs programs side by side in one
// namespace), then clears a tva<n> left by a process that ended without its destructor. The
// destructor removes the pair itself (ending the placeholder alone leaves the kernel to remove the
// namespace and its link later, on its own time), waits until the name is free, stops the
// placeholder by its process id and frees the index: the next PeerNamespace of that index finds
// nothing of this one.
// Only for programs that run in a namespace of their own (it adds interfaces).
#pragma once

#include "support/NamespaceClaim.h"

#include <functional>
#include <string>

#include <sys/types.h>

namespace talvo::test {

class PeerNamespace
{
public:
    // Empty when a peer namespace can be made here; otherwise why not.
    static std::string unavailableReason();

    // index 1 to 9 names the link and the subnet. std::runtime_error when it cannot be made, or
    // when another PeerNamespace of this network namespace (of any process) holds the index for
    // more than two minutes.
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

    std::string _link;
    std::string _localAddress;
    std::string _peerAddress;
    pid_t _placeholder = -1;
    NamespaceClaim _claim;
};

}  // namespace talvo::test
