// ModuleLine: the wiring of simulated KNX modules to a cEMI interface on a twisted-pair line.
//
// It prepares the interface as a TP interface (mask version 0x07B0, medium TP1, the maximal APDU
// length given, individual address 0x11FF, 1.1.255) and stands it on the bus: every L_Data.req the
// interface sends goes to each attached module, and the interface confirms it positively when some
// module acknowledged it (addressed to that module, or a group/broadcast telegram), negatively
// otherwise. What a module transmits reaches the interface as L_Data.ind and the other modules too.
// ModuleBus puts a port on such a line in process; the simulated USB interface puts its device
// model on one. The interface outlives the line.
//
// The modules are the device model alone (SimulatedModule); this class is only the wiring.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace talvo::test {

class ScriptedInterface;
class SimulatedModule;

class ModuleLine
{
public:
    using Bytes = std::vector<unsigned char>;

    ModuleLine(ScriptedInterface& interface, unsigned short maxApduLength);
    // Lets every module go and takes the interface off the bus.
    ~ModuleLine();
    ModuleLine(const ModuleLine&) = delete;
    ModuleLine& operator=(const ModuleLine&) = delete;

    // A module destroyed while attached detaches itself; one that outlives the line is let go by it.
    void attach(SimulatedModule& module);
    void detach(SimulatedModule& module);

    // Puts a telegram (cEMI L_Data, any source) on the bus as if another device sent it: the modules
    // receive it and the interface indicates it.
    void inject(const Bytes& cemiLData);

private:
    bool carry(const Bytes& telegram, const SimulatedModule* sender);

    ScriptedInterface& _interface;
    mutable std::mutex _mutex;
    std::vector<SimulatedModule*> _modules;
};

}  // namespace talvo::test
