// ModuleBus: simulated KNX modules on a twisted-pair line behind an open KNX port, in process.
//
// The port is a ScriptedPort over a ScriptedInterface speaking cEMI, opened as a TP interface
// (mask version 0x07B0) with the individual address 0x11FF (1.1.255). The interface puts every
// L_Data.req of the port on the bus (its own address filled in as source when the port left it 0):
// each attached module sees it, and the port gets a positive L_Data.con when some module
// acknowledged it (addressed to that module, or a group/broadcast telegram), a negative one
// otherwise. What a module transmits reaches the port as L_Data.ind and the other modules too.
// The port must not outlive the bus.
//
// The modules are the device model alone (SimulatedModule); the wiring is ModuleLine's.
#pragma once

#include "support/ScriptedInterface.h"
#include "support/device/ModuleLine.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vormek::access {
class KnxPort;
}

namespace talvo::test {

class ScriptedPort;
class SimulatedModule;

class ModuleBus
{
public:
    using Bytes = std::vector<unsigned char>;

    ModuleBus();  // interface individual address 0x11FF (1.1.255), port opened
    // The same with the maximal APDU length the interface reports (default 254).
    explicit ModuleBus(unsigned short maxApduLength);
    ~ModuleBus();  // closes the port
    ModuleBus(const ModuleBus&) = delete;
    ModuleBus& operator=(const ModuleBus&) = delete;

    std::shared_ptr<vormek::access::KnxPort> port() const;
    // The interface below the port (its journal holds every request and answer on its wire).
    ScriptedInterface& interface();

    // A module destroyed while attached detaches itself; one that outlives the bus is let go by it.
    void attach(SimulatedModule& module);
    void detach(SimulatedModule& module);
    unsigned short getInterfaceAddress() const;

    // Puts a telegram (cEMI L_Data, any source) on the bus as if another device sent it: the modules
    // receive it and the port gets it as L_Data.ind.
    void inject(const Bytes& cemiLData);

private:
    std::unique_ptr<ScriptedInterface> _interface;
    std::unique_ptr<ModuleLine> _line;
    std::shared_ptr<ScriptedPort> _port;
};

}  // namespace talvo::test
