#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "kernel/KernelException.h"
#include "knx/ApplicationScaffolds.h"
#include "knx/Tpdu.h"
#include "services/DeviceService.h"
#include "services/ServiceKeys.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"
#include "support/LogCapture.h"
#include "support/device/CemiLData.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace services = vormek::services;
namespace keys = vormek::services::keys;
namespace knx = vormek::knx;
using talvo::test::Faults;
using talvo::test::ModuleBus;
using talvo::test::SimulatedModule;

namespace {

constexpr unsigned short Target = 0x1105;
constexpr unsigned short Stranger = 0x1106;
constexpr unsigned short MaskVersion = 0x07B0;

// The device descriptor read as a bare transaction, with the framework's own frame preparation.
class DescriptorProbe : public services::DeviceService
{
public:
    knx::DeviceDescriptor_Response_Scaffold response;

    explicit DescriptorProbe(services::ServicePort::Ptr port)
        : DeviceService(std::move(port))
    {
        setIndividualAddress(Target);
        response.getPayloadFormatter().setDescriptorFormatter(std::make_shared<knx::DeviceDescriptorType0_Formatter>());
    }

    bool execute() override
    {
        knx::DeviceDescriptor_Read_Scaffold request;
        prepareFrame(request);
        services::sendRequestWaitResponse(*this, request, response);
        return true;
    }

    unsigned short maskVersion() const
    {
        const auto bytes = response.getPayloadFormatter().getDescriptor();
        return static_cast<unsigned short>(bytes.at(0) << 8 | bytes.at(1));
    }
};

class ServicePortTest : public ::testing::Test
{
protected:
    ServicePortTest()
        : module(Target)
    {
        module.setMaskVersion(MaskVersion);
        bus.attach(module);
        manager = std::make_unique<services::ServicePortManager>(bus.port(), true);
    }
    ~ServicePortTest() override
    {
        manager.reset();
        bus.detach(module);
    }

    void setFaults(const std::function<void(Faults&)>& change)
    {
        Faults faults;
        change(faults);
        module.setFaults(faults);
    }

    // Runs a descriptor read with a short response wait and returns what it threw.
    template <typename E>
    E runExpecting(DescriptorProbe& probe)
    {
        try {
            probe.run();
        } catch (const E& e) {
            return e;
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "unexpected " << e.className() << ": " << e.displayText();
            throw;
        }
        ADD_FAILURE() << "nothing thrown";
        return E();
    }

    // Runs the probe on a thread of its own; its outcome is the services' code (0 when answered).
    static std::future<int> runAsync(DescriptorProbe& probe)
    {
        return std::async(std::launch::async, [&probe]() -> int {
            try {
                probe.run();
                return 0;
            } catch (const services::ServicesException& e) {
                return e.code();
            }
        });
    }

    // The T_Disconnects the module has received.
    int receivedDisconnects() const { return disconnectsIn(module.getJournal()); }
    static int disconnectsIn(const std::vector<talvo::test::JournalEntry>& journal)
    {
        int count = 0;
        for (const auto& entry : journal) {
            const auto telegram = talvo::test::CemiLData::parse(entry.bytes);
            if (entry.received && telegram && !telegram->tpdu.empty() &&
                telegram->tpdu[0] == talvo::test::tpdu::Disconnect)
                ++count;
        }
        return count;
    }

    ModuleBus bus;
    SimulatedModule module;
    std::unique_ptr<services::ServicePortManager> manager;
};

}  // namespace

TEST_F(ServicePortTest, ConfirmedRequestIsAnswered)
{
    DescriptorProbe probe(manager->getServicePort());
    EXPECT_TRUE(probe.run());
    EXPECT_EQ(probe.maskVersion(), MaskVersion);
    EXPECT_EQ(probe.response.getSourceAddress(), Target);
    EXPECT_EQ(probe.getProperty(keys::ServiceErrorCode).convert<int>(), 0);
}

TEST_F(ServicePortTest, ConnectedRequestOpensTheConnectionAndMatchesTheNumberedAnswer)
{
    DescriptorProbe probe(manager->getServicePort());
    probe.setConnectionOriented(true);
    EXPECT_TRUE(probe.run());
    EXPECT_EQ(probe.maskVersion(), MaskVersion);
    EXPECT_EQ(knx::getTpduType(probe.response), knx::T_Data_Connected);
    EXPECT_TRUE(module.isConnected());
    EXPECT_TRUE(manager->getKernelManager().hasConnection(Target));
}

// Closing the port while a connection-oriented request waits: the T_Disconnect goes out over the
// port before it closes, the request ends with the disconnect, and the reopened port reaches the
// module at once.
TEST_F(ServicePortTest, ClosingThePortEndsTheTransportConnectionWhileTheLinkIsUp)
{
    setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    DescriptorProbe waiting(manager->getServicePort());
    waiting.setConnectionOriented(true);
    waiting.setProperty(keys::InputTimeout, 60000U);
    auto request = runAsync(waiting);
    ASSERT_TRUE(module.waitForJournal([](const auto& journal) { return journal.size() >= 3; }));
    ASSERT_TRUE(module.isConnected());

    bus.port()->close();
    EXPECT_EQ(receivedDisconnects(), 1) << "no T_Disconnect before the port closed";
    EXPECT_FALSE(manager->getKernelManager().hasConnection(Target));
    ASSERT_EQ(request.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(request.get(), 0x2010);

    bus.port()->open();
    setFaults([](Faults&) {});
    DescriptorProbe probe(manager->getServicePort());
    probe.setConnectionOriented(true);
    EXPECT_TRUE(probe.run());
    EXPECT_EQ(receivedDisconnects(), 1);
}

// A link that ended by itself carries nothing more: its connections are dropped without a
// T_Disconnect (which a later link would send from wherever it is), their waiters told.
TEST_F(ServicePortTest, ConnectionsOfALinkThatEndedAreDroppedWithoutAWord)
{
    DescriptorProbe probe(manager->getServicePort());
    probe.setConnectionOriented(true);
    ASSERT_TRUE(probe.run());
    ASSERT_TRUE(manager->getKernelManager().hasConnection(Target));
    module.clearJournal();

    bus.port()->getLinkEndSignal()(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager->getKernelManager().hasConnection(Target) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(manager->getKernelManager().hasConnection(Target));
    EXPECT_EQ(receivedDisconnects(), 0);
}

// A busy device's refusal and a request on a closed port are the caller's to report: the library
// writes no error line for them.
TEST_F(ServicePortTest, OrdinaryFailuresAreNoErrorsInTheLog)
{
    talvo::test::LogCapture log(talvo::test::LogCapture::EveryLogger{});
    // Another client holds the module's connection.
    bus.inject(talvo::test::CemiLData::make(talvo::test::CemiLData::Request, 0x1201, Target, false,
                                            {talvo::test::tpdu::Connect})
                   .encode());
    DescriptorProbe busy(manager->getServicePort());
    busy.setConnectionOriented(true);
    EXPECT_THROW(busy.run(), services::ServicesException);

    bus.port()->close();
    DescriptorProbe closed(manager->getServicePort());
    EXPECT_THROW(closed.run(), services::DisconnectedException);

    for (const auto& line : log.lines())
        EXPECT_GT(line.priority, Poco::Message::PRIO_ERROR) << line.text;
}

// A closed port takes no request, whose interface would otherwise hold it until its confirmation
// wait ran out: each fails at once with the port's closed error, connection-less or
// connection-oriented, and the manager then goes at once (no transport connection was left
// behind to end through the closed port).
TEST_F(ServicePortTest, RequestsOnAClosedPortFailAtOnceAndTheManagerGoesPromptly)
{
    constexpr auto AtOnce = std::chrono::milliseconds(200);
    bus.port()->close();
    for (const bool connected : {false, true}) {
        DescriptorProbe probe(manager->getServicePort());
        probe.setConnectionOriented(connected);
        const auto start = std::chrono::steady_clock::now();
        const auto e = runExpecting<services::DisconnectedException>(probe);
        EXPECT_LT(std::chrono::steady_clock::now() - start, AtOnce) << "connection-oriented: " << connected;
        EXPECT_EQ(e.message(), "Port closed");
    }
    EXPECT_FALSE(manager->getKernelManager().hasConnection(Target));
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, AtOnce);
}

TEST_F(ServicePortTest, ConfirmedButUnansweredRequestTimesOut)
{
    setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    DescriptorProbe probe(manager->getServicePort());
    probe.setProperty(keys::InputTimeout, 200U);
    const auto e = runExpecting<services::ResponseTimeoutException>(probe);
    EXPECT_EQ(e.code(), 0x2004);
    EXPECT_EQ(probe.getProperty(keys::ServiceErrorCode).convert<int>(), 0x2004);
}

TEST_F(ServicePortTest, NegativeConfirmationWithoutAnswerBecomesNegativeConfirm)
{
    setFaults([](Faults& f) {
        f.refuseLinkAck = true;
        f.dropAnswers = Faults::Always;
    });
    DescriptorProbe probe(manager->getServicePort());
    probe.setProperty(keys::InputTimeout, 200U);
    const auto e = runExpecting<services::NegativeConfirmException>(probe);
    EXPECT_EQ(e.code(), 0x2004);
}

TEST_F(ServicePortTest, NegativeConfirmationIsToleratedWhenTheAnswerComes)
{
    setFaults([](Faults& f) { f.refuseLinkAck = true; });
    DescriptorProbe probe(manager->getServicePort());
    EXPECT_TRUE(probe.run());
    EXPECT_EQ(probe.maskVersion(), MaskVersion);
}

TEST_F(ServicePortTest, PlainSendReportsTheNegativeConfirmation)
{
    setFaults([](Faults& f) { f.refuseLinkAck = true; });
    DescriptorProbe probe(manager->getServicePort());
    knx::DeviceDescriptor_Read_Scaffold request;
    probe.prepareFrame(request);
    EXPECT_THROW(manager->getServicePort()->send(request, 1000), services::NegativeConfirmException);
    EXPECT_FALSE(services::sendConfirmed(*manager->getServicePort(), request));
}

TEST_F(ServicePortTest, UnconfirmedRequestFailsWithoutWaitingForAnAnswer)
{
    bus.interface().setSilent(true);
    DescriptorProbe probe(manager->getServicePort());
    // A response wait would take this long; the confirmation waits end after 1000-1500 ms.
    probe.setProperty(keys::InputTimeout, 600000U);

    // One outcome whether the port waits for the confirmation itself or leaves it to the kernel.
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy port" : "confirming port");
        bus.port()->setProperty(vormek::access::keys::LazyConfirm, lazy);
        const auto start = std::chrono::steady_clock::now();
        // The kernel's code and text, in the services' family.
        try {
            probe.run();
            ADD_FAILURE() << "confirmed";
        } catch (const services::ServicesException& e) {
            EXPECT_TRUE(dynamic_cast<const services::InterfaceConfirmTimeoutException*>(&e) != nullptr)
                << e.className();
            EXPECT_EQ(e.code(), 0x300B);
            EXPECT_EQ(e.displayText(), "No confirm from the interface");
        }
        EXPECT_EQ(probe.getProperty(keys::ServiceErrorCode).convert<int>(), 0x300B);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST_F(ServicePortTest, AnswerFromAnotherSourceIsDroppedAndTheWaitGoesOn)
{
    // Just before the module's own answer leaves, the same answer appears from another device.
    Faults faults;
    faults.tamperAnswer = [this](std::vector<unsigned char>& telegram) {
        knx::cemi::L_Data foreign;
        foreign.decode(telegram);
        foreign.setSourceAddress(Stranger);
        foreign.setPayload({0x12, 0x34});
        std::vector<unsigned char> bytes;
        foreign.encode(bytes);
        bus.inject(bytes);
        return true;
    };
    module.setFaults(faults);
    DescriptorProbe probe(manager->getServicePort());
    EXPECT_TRUE(probe.run());
    EXPECT_EQ(probe.response.getSourceAddress(), Target);
    EXPECT_EQ(probe.maskVersion(), MaskVersion);

    setFaults([](Faults& f) { f.answerSource = Stranger; });
    probe.setProperty(keys::InputTimeout, 200U);
    runExpecting<services::ResponseTimeoutException>(probe);
}

TEST_F(ServicePortTest, MatchFunctionDecidesInsteadOfTheAddresses)
{
    DescriptorProbe probe(manager->getServicePort());
    probe.setProperty(keys::InputTimeout, 200U);
    knx::DeviceDescriptor_Read_Scaffold request;
    probe.prepareFrame(request);
    int asked = 0;
    EXPECT_THROW(services::sendRequestWaitResponse(probe, request, probe.response,
                                                   [&] {
                                                       ++asked;
                                                       return false;
                                                   }),
                 services::ResponseTimeoutException);
    EXPECT_EQ(asked, 1) << "asked once for the valid answer";
    const auto packet = services::sendRequestWaitResponse(probe, request, probe.response,
                                                          [&] { return probe.response.getSourceAddress() == Target; });
    ASSERT_TRUE(packet);
    EXPECT_EQ(probe.maskVersion(), MaskVersion);
}

TEST_F(ServicePortTest, CancelledPortRefusesTheNextSendAndWait)
{
    const auto port = manager->getServicePort();
    EXPECT_NO_THROW(port->waitCancellable(0));
    port->cancel();
    knx::DeviceDescriptor_Read_Scaffold request;
    DescriptorProbe(port).prepareFrame(request);
    EXPECT_THROW(port->send(request, 1000), services::OperationCancelledException);
    EXPECT_NO_THROW(port->send(request, 1000)) << "the event resets itself";
    port->cancel();
    EXPECT_THROW(port->waitCancellable(60000), services::OperationCancelledException);
}

// The calls that one exchange makes are one call for cancel: a cancel that comes between two of
// them, when none of its calls runs (as after a send's last look at the cancel, before the wait
// begins), ends the next; nothing of it is left for the calls after the exchange.
TEST_F(ServicePortTest, ACancelBetweenTwoCallsOfAnExchangeEndsTheNextAndNoLater)
{
    const auto port = manager->getServicePort();
    {
        const services::ServicePort::Exchange exchange(*port);
        port->waitCancellable(0);
        port->cancel();
        EXPECT_THROW(port->waitCancellable(2000), services::OperationCancelledException);
    }
    EXPECT_NO_THROW(port->waitCancellable(0));
    port->cancel();
    EXPECT_THROW(services::ServicePort::Exchange{*port}, services::OperationCancelledException)
        << "a kept cancel ends the exchange as it would its first call";
    EXPECT_NO_THROW(port->waitCancellable(0));
}

// One cancel ends every call of the port that waits at that moment: here one request waiting for
// its answer and one waiting for its turn with the same device.
TEST_F(ServicePortTest, CancelWakesEveryWaiterOfThePort)
{
    setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    const auto port = manager->getServicePort();
    auto waiter = [port] {
        DescriptorProbe probe(port);
        probe.setProperty(keys::InputTimeout, 60000U);
        try {
            probe.run();
            return 0;
        } catch (const services::ServicesException& e) {
            return e.code();
        }
    };
    auto first = std::async(std::launch::async, waiter);
    auto second = std::async(std::launch::async, waiter);
    ASSERT_TRUE(module.waitForJournal([](const auto& journal) { return !journal.empty(); }));
    // Both are inside their waits by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    port->cancel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    ASSERT_EQ(first.wait_until(deadline), std::future_status::ready);
    ASSERT_EQ(second.wait_until(deadline), std::future_status::ready);
    EXPECT_EQ(first.get(), 0x2003);
    EXPECT_EQ(second.get(), 0x2003);

    setFaults([](Faults&) {});
    DescriptorProbe after(port);
    EXPECT_TRUE(after.run()) << "a cancel that reached running calls is not kept for the next";
}

// A connection-oriented request cancelled while its data waits for the module's acknowledgement:
// the connection that carried it ends there (the module is told), and the next request is
// answered at once instead of being rejected by the old connection, which would still be
// repeating the data.
TEST_F(ServicePortTest, CancelledConnectedRequestLeavesNoConnectionBehind)
{
    setFaults([](Faults& f) {
        f.dropAcks = Faults::Always;
        f.dropAnswers = Faults::Always;
    });
    const auto port = manager->getServicePort();
    DescriptorProbe cancelled(port);
    cancelled.setConnectionOriented(true);
    auto request = runAsync(cancelled);
    ASSERT_TRUE(module.waitForJournal([](const auto& journal) {
        return std::any_of(journal.begin(), journal.end(), [](const talvo::test::JournalEntry& entry) {
            const auto telegram = talvo::test::CemiLData::parse(entry.bytes);
            return entry.received && telegram && talvo::test::tpdu::isConnectedData(telegram->tpdu);
        });
    }));
    port->cancel();
    ASSERT_EQ(request.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(request.get(), 0x2003);
    // The T_Disconnect went out before the request ended; the module may take it a moment later.
    EXPECT_TRUE(module.waitForJournal([](const auto& journal) { return disconnectsIn(journal) >= 1; }));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(receivedDisconnects(), 1);
    EXPECT_FALSE(module.isConnected());

    setFaults([](Faults&) {});
    DescriptorProbe next(port);
    next.setConnectionOriented(true);
    try {
        EXPECT_TRUE(next.run());
        EXPECT_EQ(next.maskVersion(), MaskVersion);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << "the next request: " << e.className() << " " << e.displayText();
    }
}

TEST_F(ServicePortTest, KnxPortAndReceiveConnectorAreTheManagers)
{
    const auto port = manager->getServicePort();
    EXPECT_EQ(port->getKnxPort(), bus.port());
    EXPECT_EQ(&port->getReceiveConnector(), &manager->getKernelManager());
    DescriptorProbe probe(port);
    probe.setMaxApduLength(200);
    EXPECT_EQ(probe.usableApduLength(), 200);
}

TEST(ServicePortManager, RefusesAConnectorThatIsNoKnxPort)
{
    try {
        services::ServicePortManager manager(std::make_shared<vormek::connector::QueueConnector>(), true);
        FAIL() << "built on a plain connector";
    } catch (const vormek::access::UnsupportedPortTypeException& e) {
        EXPECT_EQ(e.code(), 0x1003);
        EXPECT_EQ(e.message(), "A KNX port is required");
    }
}

TEST_F(ServicePortTest, LocalManagerNeedsTheInterfacesLocalTransportLayer)
{
    const unsigned int layer = bus.port()->getLayer();
    try {
        services::ServicePortManager local(bus.port(), false);
        FAIL() << "built on an interface without local transport layer";
    } catch (const vormek::access::AccessPortException& e) {
        EXPECT_EQ(e.code(), 0x1005);
        EXPECT_EQ(e.message(), "cEMI Local Transport Layer is not supported");
    }
    EXPECT_EQ(bus.port()->getLayer(), layer);
    DescriptorProbe probe(manager->getServicePort());
    EXPECT_TRUE(probe.run()) << "the remote manager still works";
}

// A service that outlives its manager must never reach the freed kernel.
TEST_F(ServicePortTest, ServiceOutlivingItsManagerGetsAClearError)
{
    const auto port = manager->getServicePort();
    DescriptorProbe probe(port);
    manager.reset();
    try {
        probe.run();
        FAIL() << "ran without a manager";
    } catch (const services::ServicePortNotSetException& e) {
        EXPECT_EQ(e.message(), "Service port manager destroyed");
    }
    EXPECT_EQ(probe.getProperty(keys::ServiceErrorCode).convert<int>(), 0x2002);
    knx::DeviceDescriptor_Response_Scaffold response;
    vormek::connector::QueueConnector other;
    EXPECT_THROW(port->waitForResponse(other, response, 10, 0, 0), services::ServicePortNotSetException);
    EXPECT_THROW(port->getReceiveConnector(), services::ServicePortNotSetException);
    EXPECT_EQ(port->getKnxPort(), bus.port());
}

TEST_F(ServicePortTest, ManagerDestroyedWhileAWaitRunsLetsTheWaitEndCleanly)
{
    setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    DescriptorProbe probe(manager->getServicePort());
    probe.setProperty(keys::InputTimeout, 300U);
    std::exception_ptr failure;
    std::thread caller([&] {
        try {
            probe.run();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ASSERT_TRUE(module.waitForJournal([](const auto& journal) { return !journal.empty(); }));
    manager.reset();
    caller.join();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), Poco::Exception);
}

// Whatever ends a request's reason to wait ends the wait at once, with the cause's exception.
TEST_F(ServicePortTest, WaitingRequestsWakeAtOnceWhenTheirCauseEnds)
{
    struct Case
    {
        const char* name;
        std::function<void()> end;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"cancelled", [this] { manager->getServicePort()->cancel(); }, 0x2003, "Operation canceled"},
        {"port closed", [this] { bus.port()->close(); }, 0x2010, "Connection Disconnected: Port closed"},
        {"manager destroyed", [this] { manager.reset(); }, 0x2002,
         "Service port not set: Service port manager destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!bus.port()->isOpen())
            bus.port()->open();
        if (!manager)
            manager = std::make_unique<services::ServicePortManager>(bus.port(), true);
        module.clearJournal();
        setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
        DescriptorProbe probe(manager->getServicePort());
        probe.setProperty(keys::InputTimeout, 60000U);
        auto caller = std::async(std::launch::async, [&]() -> std::pair<int, std::string> {
            try {
                probe.run();
            } catch (const services::ServicesException& e) {
                return {e.code(), e.displayText()};
            } catch (const Poco::Exception& e) {
                return {-1, e.className() + std::string(": ") + e.displayText()};
            }
            return {0, "answered"};
        });
        ASSERT_TRUE(module.waitForJournal([](const auto& journal) { return !journal.empty(); }));
        c.end();
        ASSERT_EQ(caller.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "still waiting";
        const auto [code, text] = caller.get();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
    }
}

// Two threads talking to one device over one port: the second waits its turn, both succeed.
TEST_F(ServicePortTest, ConcurrentRequestsToOneDeviceTakeTurns)
{
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connection-oriented" : "connectionless");
        std::atomic<int> answered{0};
        auto worker = [&] {
            for (int i = 0; i < 5; ++i) {
                DescriptorProbe probe(manager->getServicePort());
                probe.setConnectionOriented(connected);
                try {
                    if (probe.run() && probe.maskVersion() == MaskVersion)
                        ++answered;
                } catch (const Poco::Exception& e) {
                    ADD_FAILURE() << e.className() << ": " << e.displayText();
                }
            }
        };
        std::thread first(worker);
        std::thread second(worker);
        first.join();
        second.join();
        EXPECT_EQ(answered.load(), 10);
    }
}
