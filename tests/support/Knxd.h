// A knxd KNXnet/IP server on a dummy bus for the tests that need a real tunnelling peer.
//
// Each Knxd serves unicast KNXnet/IP on a UDP port of its own (so tests running at the same time do
// not meet; a test in a network namespace of its own may give it the standard port 3671) at the test
// namespace's address 10.201.0.1. A port it picks itself lies below the kernel's ephemeral ports and
// is claimed (NamespaceClaim) for the object's life, so neither another Knxd nor a client's socket
// takes it, not even while the server is stopped. Tunnel clients get individual addresses from
// 0.0.2 on. The constructor starts it and returns once it answers a DESCRIPTION_REQUEST; the
// destructor stops it by its process id. stop() and start() may be called again (the port stays),
// so a test can take the server away in the middle of a session and bring it back. knxd also dies
// with the test process, so no server outlives a test.
//
// knxd routes and answers multicast on every interface: it is only ever started inside the private
// test network namespace (scripts/in-test-namespace.sh). Outside it, unavailableReason() says why
// the test cannot run; such tests skip with that text.
#pragma once

#include "support/NamespaceClaim.h"

#include <string>
#include <sys/types.h>

namespace talvo::test {

class Knxd
{
public:
    // The test namespace's server host; clients bind the same address, so the server's answers
    // come from the address they asked.
    static const std::string Address;

    // Empty when knxd can run here; otherwise why not (not inside the test network namespace).
    static std::string unavailableReason();

    // Off: the server offers tunnelling without routing, so its tunnels also serve the busmonitor
    // layer (a client offers only the link layer on a router's tunnel).
    enum class Routing { On, Off };
    // Off: the server answers neither search nor DESCRIPTION_REQUEST; tunnelling works all the same.
    enum class Discovery { On, Off };

    // Starts knxd on the port given, 0 for a free one; std::runtime_error when it cannot be started
    // or does not answer (without discovery: has not bound its port) within 10 s.
    explicit Knxd(Routing routing = Routing::On, Discovery discovery = Discovery::On, unsigned short port = 0);
    ~Knxd();

    Knxd(const Knxd&) = delete;
    Knxd& operator=(const Knxd&) = delete;

    // Starts it again on the same port (nothing when it runs).
    void start();
    // Ends the process and waits for it (nothing when it is stopped).
    void stop();
    // Halts the running process (SIGSTOP): it keeps its sockets and answers nothing until thaw
    // (SIGCONT); stop thaws it first.
    void freeze();
    void thaw();
    bool isRunning() const { return _pid > 0; }

    const std::string& address() const { return Address; }
    unsigned short port() const { return _port; }

private:
    bool _routing = true;
    bool _discovery = true;
    unsigned short _port = 0;
    NamespaceClaim _portClaim;
    pid_t _pid = -1;
    std::string _logPath;
};

}  // namespace talvo::test
