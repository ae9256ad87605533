// The module of the memory service tests: the shared module fixture with a block of memory, a
// parent service whose children the memory services are, and the helpers those tests share.
#pragma once

#include "services/DeviceService.h"
#include "services/MemoryExchange.h"
#include "services/ServiceKeys.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include <functional>
#include <memory>
#include <vector>

namespace talvo::test::memory {

namespace serviceKeys = vormek::services::keys;

inline constexpr unsigned short Block = 0x0100;

class MemoryTest : public ModuleServiceTest
{
public:
    MemoryTest()
    {
        module.setMemory(Block, hexBytes("10 11 12 13 14 15 16 17"));
        parent = std::make_unique<vormek::services::DeviceService>(servicePort());
        parent->setIndividualAddress(Target);
    }

    // Public, so the tables of faults can set them up.
    using ModuleServiceTest::changeFaults;

    // Rewrites the transport PDU of every memory answer of the module before it leaves.
    void tamperAnswers(const std::function<void(Bytes& tpdu)>& change)
    {
        tamper([change](CemiLData& telegram) {
            if ((tpdu::apciOf(telegram.tpdu) & apci::ServiceMask) == apci::MemoryResponse)
                change(telegram.tpdu);
        });
    }

    // A short response wait for the tests whose answer never comes.
    void shortenResponseWait() { parent->setProperty(serviceKeys::InputTimeout, 300U); }

    std::unique_ptr<vormek::services::DeviceService> parent;
};

// "service.error_code": 0 as the start stores it, or the code of the last recorded error.
inline unsigned int errorCode(const vormek::services::Service& service)
{
    return service.getProperty(serviceKeys::ServiceErrorCode).convert<unsigned int>();
}

}  // namespace talvo::test::memory
