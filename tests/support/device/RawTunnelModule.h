// RawTunnelModule: a simulated KNX module reached through a KNXnet/IP server as a tunnel client of
// its own, over a RawTunnel: no code of the SDK lies between the module and the server.
//
// It does what KnxdModule does (the module gets the tunnel's individual address, every L_Data.ind
// of the tunnel goes to the module's receive, every telegram the module transmits goes to the server
// as L_Data.req), but through the operating system's socket alone, so that what a client measures
// against the module holds nothing of ours on the module's side (the services benchmark through
// knxd). Tests that want the module behind the SDK's own tunnelling port keep KnxdModule.
//
// Threads: a reader of its own takes every datagram (acknowledges, hands telegrams to the module,
// sends a heartbeat every 60 s); the module's thread transmits and waits for the server's
// acknowledge, which the reader passes on. A transmission the server leaves unacknowledged for 1 s
// is counted, not repeated (on a bus it would be lost as well). The module must outlive the
// attachment or go first (it then detaches itself).
#pragma once

#include "support/device/AttachedModule.h"
#include "support/knxnetip/RawTunnel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

class SimulatedModule;

class RawTunnelModule
{
public:
    using Bytes = std::vector<unsigned char>;

    // Opens the tunnel to the server at address:port from the local interface (by default the same
    // address) and attaches the module under the tunnel's address; std::runtime_error when no
    // tunnel opens.
    RawTunnelModule(SimulatedModule& module, const std::string& address, unsigned short port,
                    const std::string& localInterface = {});
    // Detaches the module, stops the reader and disconnects.
    ~RawTunnelModule();
    RawTunnelModule(const RawTunnelModule&) = delete;
    RawTunnelModule& operator=(const RawTunnelModule&) = delete;

    // The individual address of the module's tunnel (and so of the module).
    unsigned short address() const { return _tunnel.individualAddress(); }
    // The module's telegrams the server did not acknowledge, and whether the server ended the tunnel.
    unsigned int failedTransmissions() const;
    bool isDisconnected() const { return _disconnected.load(); }

private:
    void read();
    void transmit(const Bytes& telegram);

    knxnetip::RawTunnel _tunnel;
    AttachedModule _module;
    mutable std::mutex _mutex;  // the acknowledge and the failure count
    std::condition_variable _acknowledged;
    std::optional<unsigned char> _ack;
    unsigned int _failedTransmissions = 0;
    std::mutex _transmitLock;  // one request on its way at a time
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _disconnected{false};
    std::thread _reader;
};

}  // namespace talvo::test
