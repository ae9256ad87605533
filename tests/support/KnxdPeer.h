// KnxdPeer: knxd servers in a peer network namespace behind a veth pair, for routing and search tests.
//
// In one namespace knxd drops the routing frames that come from its own address and a second local
// address gets every multicast datagram twice, so a routing peer lives in a namespace of its own
// (PeerNamespace: the test's side 10.211.<n>.1, the peer's 10.211.<n>.2), and 1 or 2 knxd
// (routing, tunnelling, device management and search on port 3671, a dummy bus, a unix socket for
// knxtool) run there. The constructor returns once every server answers a search; the destructor
// stops the servers by their process ids, then the namespace. Only for tests that run in a
// namespace of their own (talvo_add_test OWN_NAMESPACE): it adds interfaces.
#pragma once

#include "support/PeerNamespace.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace talvo::test {

class KnxdPeer
{
public:
    // Empty when a peer can be made here; otherwise why not.
    static std::string unavailableReason();

    // index 1 to 9 names the link and the subnet; servers 1 or 2.
    explicit KnxdPeer(unsigned int index, unsigned int servers = 1);
    ~KnxdPeer();
    KnxdPeer(const KnxdPeer&) = delete;
    KnxdPeer& operator=(const KnxdPeer&) = delete;

    // This namespace's address on the link, and the peer's (where knxd answers).
    const std::string& localAddress() const { return _namespace->localAddress(); }
    const std::string& peerAddress() const { return _namespace->peerAddress(); }
    // The knxtool URL of one server ("local:<unix socket>").
    std::string knxtoolUrl(unsigned int server = 0) const;

private:
    void startServer(unsigned int server);
    void waitForSearchAnswers() const;
    void stop();

    unsigned int _index;
    std::string _logPath;
    std::unique_ptr<PeerNamespace> _namespace;
    std::vector<pid_t> _servers;
    std::vector<std::string> _sockets;
};

}  // namespace talvo::test
