// AttachedModule: an attachment's hold on its simulated module (KnxdModule, RawTunnelModule).
//
// The attachment hands what it receives to the module through receive until it lets go with detach,
// which clears the module's transmit and detach functions, so that neither side reaches the other
// afterwards. The module may go first: its destructor calls the attachment's detach. receive may be
// called from the attachment's reader while the module's thread or the attachment's owner detaches.
#pragma once

#include <mutex>
#include <vector>

namespace talvo::test {

class SimulatedModule;

class AttachedModule
{
public:
    explicit AttachedModule(SimulatedModule& module);
    AttachedModule(const AttachedModule&) = delete;
    AttachedModule& operator=(const AttachedModule&) = delete;

    // The module's receive, unless it has been let go.
    void receive(const std::vector<unsigned char>& telegram);
    // Lets go of the module (once; later calls do nothing).
    void detach();

private:
    std::mutex _mutex;
    SimulatedModule* _module;
};

}  // namespace talvo::test
