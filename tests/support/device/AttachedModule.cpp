#include "support/device/AttachedModule.h"

#include "support/device/SimulatedModule.h"

#include <utility>

namespace talvo::test {

AttachedModule::AttachedModule(SimulatedModule& module)
    : _module(&module)
{
}

void AttachedModule::receive(const std::vector<unsigned char>& telegram)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_module)
        _module->receive(telegram);
}

void AttachedModule::detach()
{
    SimulatedModule* module = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::swap(module, _module);
    }
    if (!module)
        return;
    // Outside the lock: it waits for a transmission of the module that may be on its way.
    module->setDetach({});
    module->setTransmit({});
}

}  // namespace talvo::test
