// What a cancel tells the caller of a service. A writing service cancelled once its request went
// to the port says that the write may have reached the device; cancelled before, and any reading
// service, it says only that it was cancelled, and the device has nothing new.
#include "access/core/PortKeys.h"
#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/KeyWrite.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include <chrono>
#include <functional>
#include <future>

namespace talvo::test {
namespace {

namespace services = vormek::services;

constexpr unsigned char Pid = 61;
constexpr unsigned short MemoryAddress = 0x4000;

struct ServiceCase
{
    const char* name;
    std::function<void(const services::ServicePort::Ptr&)> call;
    // The requests the module receives before the service waits for an answer that never comes.
    std::size_t requestsBeforeTheWait;
    bool writes;
};

class CancelledWriteTest : public ModuleServiceTest
{
protected:
    CancelledWriteTest()
    {
        module.setProperty(0, Pid, hexBytes("AA"), 1);
        module.setMemory(MemoryAddress, hexBytes("AA"));
        module.setExtFunctionProperty(0x0011, 1, 0x0CA, [](bool, const Bytes&) { return Bytes{0x00}; });
    }

    static std::size_t received(const std::vector<JournalEntry>& journal)
    {
        std::size_t count = 0;
        for (const JournalEntry& entry : journal)
            count += entry.received ? 1 : 0;
        return count;
    }
};

TEST_F(CancelledWriteTest, ACancelSaysWhetherTheWriteHadGoneOut)
{
    const ServiceCase cases[] = {
        {"property read",
         [](const services::ServicePort::Ptr& port) { services::PropertyValueRead(port).call(Target, 0, Pid, 1, 1); }, 1,
         false},
        {"property write",
         [](const services::ServicePort::Ptr& port) {
             services::PropertyValueWrite(port).call(Target, 0, Pid, 1, 1, hexBytes("BB"), true);
         },
         1, true},
        {"memory write, read back",
         [](const services::ServicePort::Ptr& port) {
             services::DeviceService parent(port);
             services::MemoryWrite(parent).call(Target, MemoryAddress, hexBytes("BB"), false, true);
         },
         2, true},
        {"key write", [](const services::ServicePort::Ptr& port) { services::KeyWrite(port).call(Target, 2, 0x01020304); },
         1, true},
        {"function property command",
         [](const services::ServicePort::Ptr& port) {
             services::ExtendedFunctionPropertyCommand(port).call(Target, 0x0011, 1, 0x0CA, hexBytes("01"));
         },
         1, true},
    };
    changeFaults([](Faults& faults) { faults.dropAnswers = Faults::Always; });
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancelled while it waits for the answer.
        module.clearJournal();
        auto running = std::async(std::launch::async, [&] { c.call(servicePort()); });
        ASSERT_TRUE(module.waitForJournal(
            [&](const std::vector<JournalEntry>& journal) { return received(journal) >= c.requestsBeforeTheWait; }));
        servicePort()->cancel();
        ASSERT_EQ(running.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        if (c.writes) {
            expectServiceFailure<services::CancelledAfterWriteException>(
                [&] { running.get(); }, 0x2003, "Operation canceled, the write may have reached the device");
        } else {
            expectServiceFailure<services::OperationCancelledException>([&] { running.get(); }, 0x2003,
                                                                        "Operation canceled");
        }

        // Cancelled before it began: nothing goes out.
        module.clearJournal();
        servicePort()->cancel();
        expectServiceFailure<services::OperationCancelledException>([&] { c.call(servicePort()); }, 0x2003,
                                                                    "Operation canceled");
        EXPECT_TRUE(module.getJournal().empty());
    }
}

// A cancel while the write's transport connection opens: nothing of the request went out, so the
// caller is told only that it was cancelled, whether the write waits for an answer or not. The
// cancel ends the port's wait for the T_Connect's confirmation too, instead of waiting it out.
TEST_F(CancelledWriteTest, ACancelWhileTheConnectionOpensSaysNothingWentOut)
{
    struct Case
    {
        const char* name;
        std::function<void(const services::ServicePort::Ptr&)> call;
        unsigned short apci;
        unsigned short mask;
    };
    const Case cases[] = {
        {"key write",
         [](const services::ServicePort::Ptr& port) {
             services::KeyWrite write(port);
             write.setConnectionOriented(true);
             write.call(Target, 2, 0x01020304);
         },
         apci::KeyWrite, 0x3FF},
        {"memory write without read-back",
         [](const services::ServicePort::Ptr& port) {
             services::DeviceService parent(port);
             parent.setConnectionOriented(true);
             services::MemoryWrite write(parent);
             write.setProperty(services::keys::InputVerifyPrincipleWritting, false);
             write.call(Target, MemoryAddress, hexBytes("BB"), false, false);
         },
         apci::MemoryWrite, apci::ServiceMask},
    };
    // The T_Connect's confirmation comes late enough for the cancel to meet the port's wait for it.
    constexpr auto ConfirmationDelay = std::chrono::milliseconds(5000);
    bus.port()->setProperty(vormek::access::keys::LDataConfirmTimeout, 8000u);
    bus.interface().setAnswerDelay(ConfirmationDelay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.interface().clearJournal();
        auto running = std::async(std::launch::async, [&] { c.call(servicePort()); });
        ASSERT_TRUE(bus.interface().waitForRequests(1));
        const auto cancelled = std::chrono::steady_clock::now();
        servicePort()->cancel();
        expectServiceFailure<services::OperationCancelledException>([&] { running.get(); }, 0x2003,
                                                                    "Operation canceled");
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, ConfirmationDelay / 2) << "waited for the confirmation";
        ASSERT_TRUE(module.waitIdle());
        EXPECT_TRUE(requests(c.apci, c.mask).empty());
    }
}

}  // namespace
}  // namespace talvo::test
