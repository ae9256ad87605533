#include "KernelTestSupport.h"
#include "support/ProbePatience.h"

#include "kernel/ConfirmTelegrams.h"
#include "kernel/KernelException.h"
#include "kernel/KernelManager.h"
#include "kernel/tl/TransportLayer.h"
#include "access/core/PortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <typeinfo>

using namespace talvo::test::kernel;
using vormek::kernel::KernelManager;
namespace knx = vormek::knx;

namespace {

// A kernel manager over a scripted bus: every request is confirmed locally (negatively for the
// destinations in `refuse`), and the device acknowledges each data telegram unless `silent`.
struct Kernel
{
    ManualTimers timers;
    std::shared_ptr<KernelManager> kernel = std::make_shared<KernelManager>();
    std::shared_ptr<BusLayer> bus = std::make_shared<BusLayer>();
    bool refuseConnect = false;
    bool silent = false;
    // The device ends every connection right after confirming it (another client holds it).
    bool busyDevice = false;
    // For so many connections, a T_Disconnect of the device's earlier connection arrives right
    // before or after the T_Connect's confirmation, or after the data went out (which the device
    // took on the connection it accepted after its T_Disconnect, and acknowledges): it crossed the
    // T_Connect on the bus.
    enum class Crossing { BeforeConfirmation, AfterConfirmation, AfterData };
    int crossingDisconnects = 0;
    Crossing crossing = Crossing::BeforeConfirmation;
    // For so many data telegrams the device sends T_Disconnect in place of the T_ACK (it has ended
    // the connection, after acting on the data or not).
    int disconnectsInsteadOfAck = 0;

    explicit Kernel(bool remote)
    {
        kernel->addLayer(bus);
        if (remote)
            kernel->addLayer(std::make_shared<vormek::kernel::TransportLayer>(timers.factory()));
        kernel->setKernelTransportLayer(remote);
        bus->setAnswer([this](const Bytes& sent, vormek::kernel::ProtocolStack& stack) {
            knx::cemi::L_Data frame;
            frame.decode(sent);
            const auto tpdu = knx::getTpduType(frame);
            const auto disconnect = [&] {
                stack.postEvent(protocolPacket(telegram(0x29, knx::T_Disconnect, 0, false, frame.getDestinationAddress()),
                                               ProtocolPacket::Up));
            };
            const auto moment = [&](Crossing when) {
                const bool now = crossingDisconnects > 0 && crossing == when
                                 && tpdu == (when == Crossing::AfterData ? knx::T_Data_Connected : knx::T_Connect);
                if (now)
                    --crossingDisconnects;
                return now;
            };
            if (moment(Crossing::BeforeConfirmation))
                disconnect();
            frame.setMessageCode(0x2E);
            frame.setConfirm(refuseConnect && tpdu == knx::T_Connect ? 1 : 0);
            Bytes confirmation;
            frame.encode(confirmation);
            stack.postEvent(protocolPacket(confirmation, ProtocolPacket::Up));
            if (moment(Crossing::AfterConfirmation))
                disconnect();
            if (moment(Crossing::AfterData))
                disconnect();
            if (tpdu == knx::T_Data_Connected && disconnectsInsteadOfAck > 0) {
                --disconnectsInsteadOfAck;
                disconnect();
                return;
            }
            if (tpdu == knx::T_Connect && busyDevice)
                stack.postEvent(protocolPacket(telegram(0x29, knx::T_Disconnect, 0, false, frame.getDestinationAddress()),
                                               ProtocolPacket::Up));
            if (tpdu == knx::T_Data_Connected && !silent)
                stack.postEvent(protocolPacket(
                    telegram(0x29, knx::T_ACK, frame.getSequenceNumber(), false, frame.getDestinationAddress()),
                    ProtocolPacket::Up));
        });
        kernel->start();
    }
    ~Kernel() { kernel->stop(); }

    void send(knx::TpduType tpdu, unsigned int timeoutMs = 20000, unsigned short destination = Device,
              bool* handedOver = nullptr)
    {
        kernel->sendAndWaitForConfirm(
            std::make_shared<vormek::access::KnxPacket>(telegram(0x11, tpdu, 0, false, destination)), timeoutMs, {},
            handedOver);
    }
};

// Whether the kernel has let go of its connection to the destination within the tests' patience.
bool connectionEnds(const KernelManager& kernel, unsigned short destination)
{
    const auto giveUp = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while (kernel.hasConnection(destination)) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(KernelManager, ConnectionLessTelegramIsConfirmedByItsLData)
{
    Kernel k(true);
    k.send(knx::T_Data_Individual);
    EXPECT_EQ(k.bus->takeSent(), std::vector<std::string>{"req T_Data_Individual"});
    EXPECT_FALSE(k.kernel->hasConnection(Device));
}

TEST(KernelManager, ConnectedDataOpensTheConnectionOnceAndWaitsForTheAck)
{
    Kernel k(true);
    k.send(knx::T_Data_Connected);
    EXPECT_EQ(k.bus->takeSent(), (std::vector<std::string>{"req T_Connect", "req T_Data_Connected"}));
    EXPECT_TRUE(k.kernel->hasConnection(Device));
    k.send(knx::T_Data_Connected);
    const auto sent = k.bus->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(describe(sent[0]), "req T_Data_Connected");
    EXPECT_EQ(sequenceOf(sent[0]), 1);
}

TEST(KernelManager, NegativelyConfirmedConnectFailsWithoutSendingData)
{
    Kernel k(true);
    k.refuseConnect = true;
    try {
        k.send(knx::T_Data_Connected);
        FAIL() << "connected without a confirmation";
    } catch (const vormek::kernel::ConnectionFailedNoResponseException& e) {
        EXPECT_EQ(e.code(), 0x300A);
    }
    EXPECT_EQ(k.bus->takeSent(), std::vector<std::string>{"req T_Connect"});
    EXPECT_TRUE(connectionEnds(*k.kernel, Device));
}

// A device that ends every connection as soon as it is opened turns the request down: after a
// second connection ended like the first, before the data could go out, the sender learns it at
// once (never by its confirmation time-out). The kernel lets go of the connection before it wakes
// the sender, so the check right after the failure holds.
TEST(KernelManager, DataForAConnectionTheDeviceEndsIsTurnedDownAtOnce)
{
    Kernel k(true);
    k.busyDevice = true;
    for (int i = 0; i < 20; ++i) {
        try {
            k.send(knx::T_Data_Connected, 60000);
            FAIL() << "confirmed although the device ended the connection";
        } catch (const vormek::kernel::ConnectionFailedRejectedException& e) {
            EXPECT_EQ(e.code(), 0x300A);
        }
        EXPECT_FALSE(k.kernel->hasConnection(Device));
        const auto sent = k.bus->takeSent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "req T_Connect"), 2);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "req T_Data_Connected"), 0);
    }
}

// The device's T_Disconnect of an earlier connection that crossed the T_Connect of the next one
// (both sides ended the idle connection at once) is no refusal. Before the data went out nothing of
// the request reached the line, so a new connection carries it; after, the device took the data on
// the connection it accepted after its T_Disconnect. Its T_ACK that came with the T_Disconnect
// proves nothing (it may be a late one of the earlier connection): the data is repeated on the
// same connection with the same number, which the device acknowledges without taking it twice.
TEST(KernelManager, LateDisconnectOfAnEarlierConnectionIsNoRefusal)
{
    using Crossing = Kernel::Crossing;
    const std::vector<std::string> again{"req T_Connect", "req T_Connect", "req T_Data_Connected"};
    const std::vector<std::string> repeated{"req T_Connect", "req T_Data_Connected", "req T_Data_Connected"};
    const struct
    {
        const char* name;
        Crossing crossing;
        std::vector<std::string> sent;
    } cases[] = {
        {"before the confirmation", Crossing::BeforeConfirmation, again},
        {"after the confirmation", Crossing::AfterConfirmation, again},
        {"after the data", Crossing::AfterData, repeated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kernel k(true);
        k.crossingDisconnects = 1;
        k.crossing = c.crossing;
        try {
            k.send(knx::T_Data_Connected);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.className() << ": " << e.displayText();
        }
        EXPECT_EQ(k.bus->takeSent(), c.sent);
        EXPECT_TRUE(k.kernel->hasConnection(Device));
    }
}

// A device that ends the connection in place of acknowledging the data may have acted on it (a
// device acts before it acknowledges): data that went out is never sent on another connection. The
// request ends as disconnected by the partner, and the caller learns that its data went out. On a
// connection that carried acknowledged data before, the T_Disconnect ends it at once; on a new one
// it may be one of an earlier connection that crossed the T_Connect, so the connection repeats the
// data at once, on the same connection with the same number (no acknowledgement time-out runs
// out here), and the device's T_Disconnect in answer to the repetition ends it.
TEST(KernelManager, DataThatWentOutIsNeverSentOnAnotherConnection)
{
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new connection" : "connection that carried data");
        Kernel k(true);
        if (!fresh) {
            k.send(knx::T_Data_Connected);
            k.bus->takeSent();
        }
        k.disconnectsInsteadOfAck = fresh ? 2 : 1;
        bool handedOver = false;
        EXPECT_THROW(k.send(knx::T_Data_Connected, 5000, Device, &handedOver),
                     vormek::kernel::PartnerDisconnectedException);
        EXPECT_TRUE(handedOver);
        const auto sent = k.bus->sent();
        EXPECT_EQ(k.bus->takeSent(),
                  fresh ? (std::vector<std::string>{"req T_Connect", "req T_Data_Connected", "req T_Data_Connected"})
                        : std::vector<std::string>{"req T_Data_Connected"});
        if (fresh && sent.size() == 3)
            EXPECT_EQ(sequenceOf(sent[2]), sequenceOf(sent[1]));
        EXPECT_FALSE(k.kernel->hasConnection(Device));
    }

    // What never went out is told so: a connection the device turns down carries nothing.
    Kernel k(true);
    k.busyDevice = true;
    bool handedOver = true;
    EXPECT_THROW(k.send(knx::T_Data_Connected, 20000, Device, &handedOver),
                 vormek::kernel::ConnectionFailedRejectedException);
    EXPECT_FALSE(handedOver);
}

TEST(KernelManager, RequestsOfTwoThreadsToOneDeviceTakeTurns)
{
    Kernel k(true);
    std::atomic<int> confirmed{0};
    auto sender = [&] {
        for (int i = 0; i < 20; ++i) {
            try {
                k.send(knx::T_Data_Connected, 5000);
                ++confirmed;
            } catch (const Poco::Exception& e) {
                ADD_FAILURE() << e.className() << ": " << e.displayText();
            }
        }
    };
    std::thread first(sender);
    std::thread second(sender);
    first.join();
    second.join();
    EXPECT_EQ(confirmed.load(), 40);
    // One connection carried them all.
    const auto sent = k.bus->takeSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "req T_Connect"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "req T_Disconnect"), 0);
}

TEST(KernelManager, StoppingTheStackWakesAWaitingSender)
{
    Kernel k(true);
    k.silent = true;
    auto sender = std::async(std::launch::async, [&]() -> int {
        try {
            k.send(knx::T_Data_Connected, 60000);
        } catch (const Poco::Exception& e) {
            return e.code();
        }
        return 0;
    });
    ASSERT_TRUE(k.bus->waitForSent(2));
    k.kernel->stop();
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const int code = sender.get();
    EXPECT_TRUE(code == 0x3004 || code == 0x3000) << std::hex << code;
}

// A wait does not poll: it looks at its wake check before waiting and whenever it is woken, and
// wakeWaiters reaches every kind of wait of the kernel at once, also with a time-out of a minute.
TEST(KernelManager, WakingTheWaitersEndsEachWaitWhoseCheckThrows)
{
    Kernel k(true);
    k.silent = true;
    std::atomic<bool> ended{false};
    std::atomic<int> checks{0};
    const KernelManager::WakeCheck check = [&] {
        ++checks;
        if (ended)
            throw Poco::IllegalStateException("ended");
    };
    auto waitFor = [&](std::function<void()> wait) {
        return std::async(std::launch::async, [wait = std::move(wait)]() -> std::string {
            try {
                wait();
            } catch (const Poco::Exception& e) {
                return e.displayText();
            }
            return "returned";
        });
    };
    // One waits for the acknowledgement of its data, the other for a turn this thread holds.
    constexpr unsigned short Other = Device + 1;
    const auto held = k.kernel->takeTurn(Other, {});
    auto confirmation = waitFor([&] {
        k.kernel->sendAndWaitForConfirm(
            std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected, 0, false, Device)),
            60000, check);
    });
    ASSERT_TRUE(k.bus->waitForSent(2));
    auto turn = waitFor([&] { k.kernel->takeTurn(Other, check); });
    // Both settle into their waits; a wait that polled would keep calling its check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int settled = checks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(checks.load(), settled) << "a wait looked at its check on a timer";
    ended = true;
    k.kernel->wakeWaiters();
    for (auto* wait : {&confirmation, &turn}) {
        ASSERT_EQ(wait->wait_for(std::chrono::seconds(5)), std::future_status::ready) << "still waiting";
        EXPECT_EQ(wait->get(), "Illegal state: ended");
    }
}

// A caller that gives up on its connection-oriented telegram, because its confirmation did not
// come in time or because its wait was ended (a cancel), ends the connection that carries it: the
// device is told at once, and the next request opens a connection of its own instead of being
// rejected by the old one, which would go on repeating the data for seconds.
TEST(KernelManager, GivingUpOnConnectedDataEndsItsConnection)
{
    struct Case
    {
        const char* name;
        unsigned int timeoutMs;
        bool endedByTheCheck;
    };
    for (const Case& c : {Case{"confirmation time-out", 50, false}, Case{"wait ended", 60000, true}}) {
        SCOPED_TRACE(c.name);
        Kernel k(true);
        k.silent = true;
        std::atomic<bool> ended{false};
        const KernelManager::WakeCheck check = [&] {
            if (ended)
                throw Poco::IllegalStateException("ended");
        };
        auto sender = std::async(std::launch::async, [&]() -> std::string {
            try {
                k.kernel->sendAndWaitForConfirm(
                    std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)), c.timeoutMs,
                    check);
            } catch (const Poco::Exception& e) {
                return e.displayText();
            }
            return "confirmed";
        });
        ASSERT_TRUE(k.bus->waitForSent(2));
        if (c.endedByTheCheck) {
            ended = true;
            k.kernel->wakeWaiters();
        }
        ASSERT_EQ(sender.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(sender.get(), c.endedByTheCheck ? "Illegal state: ended" : "No confirm from device");
        EXPECT_EQ(k.bus->takeSent(),
                  (std::vector<std::string>{"req T_Connect", "req T_Data_Connected", "req T_Disconnect"}));
        EXPECT_FALSE(k.kernel->hasConnection(Device));

        k.silent = false;
        try {
            k.send(knx::T_Data_Connected);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "the next request: " << e.className() << " " << e.displayText();
        }
        EXPECT_EQ(k.bus->takeSent(), (std::vector<std::string>{"req T_Connect", "req T_Data_Connected"}));
    }
}

// Data that the partner acknowledges none of the sendings of ends its connection (the failed
// disconnect indication): the connection was open and carried the data, so the sender learns that
// the data was not confirmed, as when its wait runs out first, not that no connection could be had.
TEST(KernelManager, MissingAcknowledgementEndsTheDataAsNotConfirmed)
{
    Kernel k(true);
    k.silent = true;
    std::thread timeouts([&] {
        for (int i = 0; i < 4; ++i)
            k.timers.fire(vormek::kernel::TransportLayerConnection::AckTimeoutMs);
    });
    try {
        k.send(knx::T_Data_Connected);
        FAIL() << "unacknowledged data was reported as confirmed";
    } catch (const vormek::kernel::ConfirmTimeoutException& e) {
        EXPECT_EQ(typeid(e), typeid(vormek::kernel::ConfirmTimeoutException));
        EXPECT_EQ(e.code(), 0x300B);
        EXPECT_EQ(e.displayText(), "No confirm from device");
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    timeouts.join();
    EXPECT_EQ(k.bus->sent().size(), 1u + 4u + 1u);  // connect, data four times, disconnect
}

TEST(KernelManager, WithoutKernelTransportLayerTheConnectionIsRecordedByTheManager)
{
    Kernel k(false);
    k.send(knx::T_Data_Connected);
    EXPECT_EQ(k.bus->takeSent(), (std::vector<std::string>{"req T_Connect", "req T_Data_Connected"}));
    EXPECT_TRUE(k.kernel->hasConnection(Device));
}

TEST(KernelManager, ConfirmationOfAnotherDestinationDoesNotEndTheWait)
{
    Kernel k(false);
    k.bus->setAnswer([](const Bytes&, vormek::kernel::ProtocolStack& stack) {
        stack.postEvent(protocolPacket(telegram(0x2E, knx::T_Data_Individual, 0, false, 0x2201), ProtocolPacket::Up));
    });
    try {
        k.send(knx::T_Data_Individual, 50);
        FAIL() << "took the confirmation of another device";
    } catch (const vormek::kernel::ConfirmTimeoutException& e) {
        EXPECT_EQ(e.code(), 0x300B);
    }
}

TEST(KernelManager, ConfirmTelegramTests)
{
    auto packet = [](const Bytes& bytes) { return std::make_shared<vormek::access::KnxPacket>(bytes); };
    EXPECT_TRUE(vormek::kernel::isConfirm(packet(telegram(0x2E, knx::T_Data_Individual)), Device));
    EXPECT_FALSE(vormek::kernel::isConfirm(packet(telegram(0x29, knx::T_Data_Individual, 0, false, Own)), Device));
    EXPECT_TRUE(vormek::kernel::isNegativeConfirm(packet(telegram(0x2E, knx::T_Data_Individual, 0, true)), Device));
    EXPECT_FALSE(vormek::kernel::isNegativeConfirm(packet(telegram(0x2E, knx::T_Data_Individual)), Device));
    EXPECT_TRUE(vormek::kernel::isDisconnectIndication(packet(telegram(0x2E, knx::T_Disconnect)), Device));
    EXPECT_TRUE(vormek::kernel::isDisconnectFailed(packet(telegram(0x2E, knx::T_Disconnect, 0, true)), Device));
    EXPECT_FALSE(vormek::kernel::isDisconnectFailed(packet(telegram(0x2E, knx::T_Disconnect)), Device));
    EXPECT_FALSE(vormek::kernel::isConfirm(packet(Bytes{0x2E, 0x05}), Device));
}

// The whole way over a port: the link layer sends through the port's stack, and the port's
// L_Data.con comes back through its receive path, the link layer and the stack to the waiter.
TEST(KernelManager, OverAPortTheLocalConfirmationEndsTheWait)
{
    auto port = std::make_shared<FakePort>();
    port->confirming = true;
    port->setProperty(vormek::access::keys::MediaTypes, static_cast<unsigned short>(0x02));
    auto kernel = std::make_shared<KernelManager>();
    kernel->init(port, false);
    EXPECT_FALSE(kernel->isKernelTransportLayer());
    kernel->start();
    const Bytes request = telegram(0x11, knx::T_Data_Individual);
    kernel->sendAndWaitForConfirm(std::make_shared<vormek::access::KnxPacket>(request), 20000);
    EXPECT_EQ(port->sent().size(), 1u);
    kernel->stop();
}

// A port that refuses the telegram without any L_Data.con (a closed port): nothing to look for,
// the sender learns it at once.
TEST(KernelManager, PortRefusalWithoutConfirmationFailsAtOnce)
{
    auto port = std::make_shared<FakePort>();
    port->refusing = true;
    auto kernel = std::make_shared<KernelManager>();
    kernel->init(port, true);
    kernel->start();
    const auto start = std::chrono::steady_clock::now();
    try {
        kernel->sendAndWaitForConfirm(
            std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Individual)), 20000);
        ADD_FAILURE() << "sent through a refusing port";
    } catch (const vormek::kernel::KernelException& e) {
        EXPECT_EQ(e.code(), 0x1002) << e.displayText();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    kernel->stop();
}

// A port that refuses a telegram for its negative L_Data.con: the kernel tells the negative
// confirmation, also when the confirmation of another telegram to the device (a T_ACK that the
// stack sent just before it) reached the port first.
TEST(KernelManager, PortRefusalForANegativeConfirmationIsOne)
{
    auto port = std::make_shared<FakePort>();
    port->onSend = [&port](const Bytes&) {
        port->deliver(telegram(0x2E, knx::T_ACK));
        port->deliver(telegram(0x2E, knx::T_Data_Individual, 0, true));
        throw vormek::access::AccessPortException("Negative L_Data.con, the telegram was not sent");
    };
    auto kernel = std::make_shared<KernelManager>();
    kernel->init(port, false);
    kernel->start();
    EXPECT_THROW(kernel->sendAndWaitForConfirm(
                     std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Individual)), 20000),
                 vormek::kernel::NegativeConfirmException);
    kernel->stop();
    port->onSend = nullptr;
}
