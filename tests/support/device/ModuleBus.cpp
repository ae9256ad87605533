#include "ModuleBus.h"

#include "support/ScriptedPort.h"

namespace talvo::test {

namespace {

constexpr unsigned int ProtocolCEmi = 4;

}  // namespace

ModuleBus::ModuleBus()
    : ModuleBus(254)
{
}

ModuleBus::ModuleBus(unsigned short maxApduLength)
    : _interface(std::make_unique<ScriptedInterface>(ProtocolCEmi))
    , _line(std::make_unique<ModuleLine>(*_interface, maxApduLength))
{
    _port = std::make_shared<ScriptedPort>(*_interface);
    _port->open();
}

ModuleBus::~ModuleBus()
{
    try {
        _port->close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
    // The line lets the modules go before the port and the interface below it go.
    _line.reset();
}

std::shared_ptr<vormek::access::KnxPort> ModuleBus::port() const
{
    return _port;
}

ScriptedInterface& ModuleBus::interface()
{
    return *_interface;
}

void ModuleBus::attach(SimulatedModule& module)
{
    _line->attach(module);
}

void ModuleBus::detach(SimulatedModule& module)
{
    _line->detach(module);
}

unsigned short ModuleBus::getInterfaceAddress() const
{
    return _interface->getIndividualAddress();
}

void ModuleBus::inject(const Bytes& cemiLData)
{
    _line->inject(cemiLData);
}

}  // namespace talvo::test
