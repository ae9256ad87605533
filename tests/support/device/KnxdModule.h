// KnxdModule: a simulated KNX module reached through a KNXnet/IP server, as a tunnel client of its own.
//
// The attachment opens a TunnelingPort to the server (knxd in the tests) and gives the module the
// individual address the server assigned to that tunnel (from the connect response). Every L_Data.ind
// the tunnel receives goes to the module's receive; every telegram the module transmits goes to the
// server as L_Data.req. A client on another tunnel of the same server then reaches the module at
// address(), through the server, as it would reach a device on the bus.
//
// The module (SimulatedModule) stays the device model alone; this class is only the wiring, like
// ModuleBus is for the in-process bus. The module must outlive the attachment or go first (it then
// detaches itself).
#pragma once

#include "AttachedModule.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {
class TunnelingPort;
}

namespace talvo::test {

class SimulatedModule;

// A tunnelling port to the server at address:port from the local interface (by default the same
// address), opened: the client's side of a test that reaches a module through the server.
std::shared_ptr<vormek::access::TunnelingPort> openTunnel(const std::string& address, unsigned short port,
                                                          const std::string& localInterface = {});

class KnxdModule
{
public:
    using Bytes = std::vector<unsigned char>;

    // Opens the tunnel to the server at address:port from the local interface (by default the same
    // address) and attaches the module under the tunnel's address; the port's exception when it
    // cannot connect.
    KnxdModule(SimulatedModule& module, const std::string& address, unsigned short port,
               const std::string& localInterface = {});
    // Detaches the module and closes the tunnel.
    ~KnxdModule();
    KnxdModule(const KnxdModule&) = delete;
    KnxdModule& operator=(const KnxdModule&) = delete;

    // The individual address of the module's tunnel (and so of the module).
    unsigned short address() const { return _address; }
    // The module's telegrams the server refused or that could not be sent (counted, not thrown:
    // on a real bus they would be lost as well).
    unsigned int failedTransmissions() const;

private:
    void transmit(const Bytes& telegram);
    void detach();

    std::shared_ptr<vormek::access::TunnelingPort> _port;
    AttachedModule _module;
    unsigned short _address = 0;
    boost::signals2::connection _rxConnection;
    mutable std::mutex _mutex;  // the failure count
    unsigned int _failedTransmissions = 0;
};

}  // namespace talvo::test
