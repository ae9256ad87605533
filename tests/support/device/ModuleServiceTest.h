// ModuleServiceTest: the fixture for tests of device management services against a simulated
// module: one module (individual address Target) on a ModuleBus, the service port of a remote
// device procedure on the bus's port, and the helpers such tests need: the application telegrams
// the module received or sent, rewriting the module's answers, a module whose repeated answers
// overtake the confirmations, requests that the interface fails, the connection modes as a test
// parameter, the outcome of a call and an exact check of a service failure (class, code, display
// text).
#pragma once

#include "services/DeviceDescriptorType0Read.h"
#include "services/Service.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "support/device/CemiLData.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace talvo::test {

using Bytes = std::vector<unsigned char>;

// The module under test, and an address where no module answers unless a test attaches one.
inline constexpr unsigned short Target = 0x1105;
inline constexpr unsigned short OtherDevice = 0x1106;

// APCIs of the management requests and answers; the short services (memory, descriptor) carry
// their count or type in the six bits that ServiceMask leaves out.
namespace apci {
constexpr unsigned short DescriptorRead = 0x300;
constexpr unsigned short DescriptorResponse = 0x340;
constexpr unsigned short PropertyRead = 0x3D5;
constexpr unsigned short PropertyResponse = 0x3D6;
constexpr unsigned short PropertyWrite = 0x3D7;
constexpr unsigned short MemoryRead = 0x200;
constexpr unsigned short MemoryResponse = 0x240;
constexpr unsigned short MemoryWrite = 0x280;
constexpr unsigned short AuthorizeRequest = 0x3D1;
constexpr unsigned short AuthorizeResponse = 0x3D2;
constexpr unsigned short KeyWrite = 0x3D3;
constexpr unsigned short KeyResponse = 0x3D4;
constexpr unsigned short FunctionPropertyExtStateResponse = 0x1D6;
constexpr unsigned short ServiceMask = 0x3C0;
}  // namespace apci

// The interface fails every L_Data.req of the port whose APCI, masked, is the one given (as for
// ModuleServiceTest::requests), and with it each of its repetitions; ScriptedInterface::Failure::None
// stops it.
inline void failRequests(ScriptedInterface& interface, unsigned short apci, ScriptedInterface::Failure failure,
                         unsigned short mask = 0x3FF)
{
    interface.setFailures([apci, failure, mask](const Bytes& request) {
        const auto telegram = CemiLData::parse(request);
        const bool matches = telegram && telegram->messageCode == CemiLData::Request
                             && (tpdu::apciOf(telegram->tpdu) & mask) == apci;
        return matches ? failure : ScriptedInterface::Failure::None;
    });
}

// The interface fails every T_Connect so.
inline void failConnects(ScriptedInterface& interface, ScriptedInterface::Failure failure)
{
    interface.setFailures([failure](const Bytes& request) {
        const auto telegram = CemiLData::parse(request);
        const bool matches = telegram && telegram->messageCode == CemiLData::Request && telegram->tpdu.size() == 1
                             && telegram->tpdu[0] == tpdu::Connect;
        return matches ? failure : ScriptedInterface::Failure::None;
    });
}

class ModuleServiceTest : public ::testing::Test
{
protected:
    ModuleServiceTest()
        : module(Target)
    {
        bus.attach(module);
        manager = std::make_unique<vormek::services::ServicePortManager>(bus.port(), true);
    }

    vormek::services::ServicePort::Ptr servicePort() const { return manager->getServicePort(); }

    // The application telegrams the module received (requests) or sent (answers) whose APCI,
    // masked, is the one given (services that carry data in the APCI, such as the memory ones,
    // mask it with apci::ServiceMask), in order.
    std::vector<CemiLData> requests(unsigned short apci, unsigned short mask = 0x3FF) const
    {
        return journalled(true, apci, mask);
    }
    std::vector<CemiLData> answers(unsigned short apci, unsigned short mask = 0x3FF) const
    {
        return journalled(false, apci, mask);
    }

    // Changes the module's fault switches, leaving the others as they are.
    void changeFaults(const std::function<void(Faults&)>& change)
    {
        Faults faults = module.getFaults();
        change(faults);
        module.setFaults(faults);
    }

    // Lets every answer of the module pass through the function before it goes on the bus (the
    // module's other faults stay); an answer the function leaves alone goes out as it was.
    void tamper(const std::function<void(CemiLData&)>& change)
    {
        changeFaults([change](Faults& faults) {
            faults.tamperAnswer = [change](std::vector<unsigned char>& bytes) {
                auto telegram = CemiLData::parse(bytes);
                if (telegram) {
                    const auto original = telegram->encode();
                    change(*telegram);
                    auto changed = telegram->encode();
                    if (changed != original)
                        bytes = std::move(changed);
                }
                return true;
            };
        });
    }

    // The module's latest connectionless answer reaches the port once more ahead of the L_Data.con
    // of every request that follows: a device that repeats an answer, as the port sees it when the
    // repetition overtakes the confirmation. (On a connection Faults::repeatAnswers does it.)
    void repeatAnswersAheadOfConfirmations()
    {
        bus.interface().setTamper([this](const Bytes& request, std::vector<ScriptedInterface::Answer>& answers) {
            if (request.empty() || request[0] != CemiLData::Request)
                return;
            const std::vector<JournalEntry> journal = module.getJournal();
            for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
                const auto telegram = CemiLData::parse(entry->bytes);
                if (!entry->received && telegram && tpdu::isUnnumberedData(telegram->tpdu)) {
                    answers.insert(answers.begin(), ScriptedInterface::Answer{entry->bytes});
                    return;
                }
            }
        });
    }

    SimulatedModule module;
    ModuleBus bus;
    std::unique_ptr<vormek::services::ServicePortManager> manager;

private:
    std::vector<CemiLData> journalled(bool received, unsigned short apci, unsigned short mask) const
    {
        std::vector<CemiLData> telegrams;
        for (const JournalEntry& entry : module.getJournal()) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (entry.received == received && telegram && (tpdu::apciOf(telegram->tpdu) & mask) == apci)
                telegrams.push_back(*telegram);
        }
        return telegrams;
    }
};

// Names the instances of a test run connectionless (false) and connection-oriented (true):
// INSTANTIATE_TEST_SUITE_P(Modes, SomeModeTest, ::testing::Bool(), connectionModeName).
inline std::string connectionModeName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "ConnectionOriented" : "Connectionless";
}

// A service's property with its exact value type.
template <typename T>
T value(const vormek::services::Service& service, const std::string& key)
{
    return service.getProperty(key).extract<T>();
}

// How a service call ended: code 0 for success, else the exception's code and display text, and
// whether it says that a write may have reached the device (the cancel after a write, or a write
// whose outcome is unknown).
struct ServiceOutcome
{
    int code = 0;
    bool afterWrite = false;
    std::string text;
};

template <typename Action>
ServiceOutcome outcomeOf(Action&& action)
{
    try {
        action();
        return {};
    } catch (const vormek::services::CancelledAfterWriteException& e) {
        return {e.code(), true, e.displayText()};
    } catch (const vormek::services::WriteOutcomeUnknownException& e) {
        return {e.code(), true, e.displayText()};
    } catch (const Poco::Exception& e) {
        return {e.code(), false, e.displayText()};
    }
}

// Lets whatever the device sent before now reach the port and its kernel: one connectionless
// exchange with the device, whose answer comes after all of it. For tests that want an exchange
// cut short to be over, with its last telegrams, before the next one begins.
inline void drainDevice(const vormek::services::ServicePort::Ptr& port, unsigned short device)
{
    vormek::services::DeviceDescriptorType0Read(port).call(device);
}

// Runs the action and expects the exception class E (exactly E, or with Exact false any class
// derived from it) with the code and display text.
template <typename E, bool Exact = true, typename Action>
void expectServiceFailure(Action&& action, int code, const std::string& displayText)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << typeid(E).name();
    } catch (const E& e) {
        if (Exact) {
            EXPECT_EQ(typeid(e), typeid(E)) << e.displayText();
        }
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.displayText(), displayText);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << "unexpected " << e.className() << ": " << e.displayText();
    }
}

// Runs the action and expects the failure with which a service ends when the interface fails its
// request so and no answer comes: NegativeConfirmException after a negative confirmation,
// InterfaceConfirmTimeoutException without any, and for a write that the
// interface refuses the error of the port's send as the service port passes it on.
template <typename Action>
void expectInterfaceFailure(ScriptedInterface::Failure failure, Action&& action)
{
    using vormek::services::ServicesException;
    switch (failure) {
    case ScriptedInterface::Failure::NegativeConfirmation:
        expectServiceFailure<vormek::services::NegativeConfirmException>(
            action, 0x2004, "No response from device (received negative L_Data.con)");
        break;
    case ScriptedInterface::Failure::NoConfirmation:
        expectServiceFailure<vormek::services::InterfaceConfirmTimeoutException>(action, 0x300B,
                                                                                 "No confirm from the interface");
        break;
    case ScriptedInterface::Failure::WriteError:
        expectServiceFailure<ServicesException>(
            action, 0x2000, "vormekServices exception: Layer: Link Layer Error: Protocol Error");
        break;
    case ScriptedInterface::Failure::None:
        ADD_FAILURE() << "no failure to expect";
        break;
    }
}

}  // namespace talvo::test
