// Which of the port's confirmation waits a sender's giving up ends: the wait for its own telegram,
// at once, and no other, however many wakes reach the port and whatever else the stack sends on
// the sender's thread.
#include "KernelTestSupport.h"

#include "access/core/PortKeys.h"
#include "kernel/KernelManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

using namespace talvo::test::kernel;
using vormek::kernel::KernelManager;
namespace knx = vormek::knx;

namespace {

constexpr unsigned short OtherDevice = Device + 1;
constexpr auto Patience = std::chrono::seconds(20);

// A kernel manager with its transport layer over a port that waits for each telegram's
// L_Data.con, which the test delivers; no time-out plays a part.
struct OverAWaitingPort
{
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    std::shared_ptr<KernelManager> kernel = std::make_shared<KernelManager>();

    OverAWaitingPort()
    {
        port->awaitingConfirm = true;
        port->setProperty(vormek::access::keys::LDataConfirmTimeout, 60000u);
        port->setProperty(vormek::access::keys::MediaTypes, static_cast<unsigned short>(0x02));
        kernel->init(port, true);
        kernel->start();
    }
    ~OverAWaitingPort() { kernel->stop(); }

    // Sends on a thread of its own; the outcome is "confirmed" or the failure's display text.
    std::future<std::string> send(const Bytes& request, const KernelManager::WakeCheck& check)
    {
        return std::async(std::launch::async, [this, request, check]() -> std::string {
            try {
                kernel->sendAndWaitForConfirm(std::make_shared<vormek::access::KnxPacket>(request), 60000, check);
            } catch (const Poco::Exception& e) {
                return e.displayText();
            }
            return "confirmed";
        });
    }
};

unsigned short destinationOf(const Bytes& bytes)
{
    knx::cemi::L_Data frame;
    frame.decode(bytes);
    return frame.getDestinationAddress();
}

// Wakes meant for senders that gave up (a cancel elsewhere, the port's closing events) come in
// any number and at any moment: here a second one comes after the first has ended the port's
// receive and before the wait has looked at why. The sender never gave up, so its wait goes on
// until the confirmation comes.
TEST(SenderGivingUp, TwoWakesCloseTogetherLeaveTheWaitOfASenderThatStays)
{
    OverAWaitingPort k;
    std::atomic<bool> atThePort{false};
    std::atomic<bool> waitNoted{false};
    std::atomic<int> earlyEnds{0};
    std::promise<void> waiting;
    std::promise<void> bothWakesSeen;
    // The port's wait asks the sender's check when it begins.
    const KernelManager::WakeCheck check = [&] {
        if (atThePort && !waitNoted.exchange(true))
            waiting.set_value();
    };
    k.port->onSend = [&](const Bytes&) { atThePort = true; };
    // Asked each time the port's receive ended without the confirmation.
    k.port->onLinkCheck = [&] {
        const int count = ++earlyEnds;
        if (count == 1)
            k.kernel->wakeWaiters();
        else if (count == 2)
            bothWakesSeen.set_value();
    };
    auto sending = k.send(telegram(0x11, knx::T_Data_Individual), check);
    ASSERT_EQ(waiting.get_future().wait_for(Patience), std::future_status::ready);
    k.kernel->wakeWaiters();
    ASSERT_EQ(bothWakesSeen.get_future().wait_for(Patience), std::future_status::ready);
    k.port->deliver(telegram(0x2E, knx::T_Data_Individual));
    ASSERT_EQ(sending.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(sending.get(), "confirmed");
    EXPECT_EQ(k.port->getProperty("last_error_code").convert<unsigned int>(), 0u);
}

// The stack sends what waits in its queue (here its T_ACK of another device's answer, deferred
// while the answer came in) on the thread of the next caller that walks, after that caller's own
// telegram. The caller's cancel while that T_ACK is at the port ends the caller's request, not the
// wait for the T_ACK's confirmation: the T_ACK belongs to another connection.
TEST(SenderGivingUp, ACancelLeavesTheWaitOfAnotherConnectionsTelegramOnItsThread)
{
    OverAWaitingPort k;
    std::atomic<bool> cancelled{false};
    const KernelManager::WakeCheck check = [&] {
        if (cancelled)
            throw Poco::IllegalStateException("cancelled");
    };
    const auto otherAck = protocolPacket(telegram(0x11, knx::T_ACK, 0, false, OtherDevice), ProtocolPacket::Down);
    std::thread::id callerThread;
    std::promise<std::thread::id> otherAtThePort;
    k.port->onSend = [&](const Bytes& sent) {
        if (destinationOf(sent) == Device) {
            callerThread = std::this_thread::get_id();
            k.kernel->deferSend(otherAck);
            k.port->deliver(telegram(0x2E, knx::T_Data_Individual));
            return;
        }
        cancelled = true;
        k.kernel->wakeWaiters();
        otherAtThePort.set_value(std::this_thread::get_id());
    };
    auto sending = k.send(telegram(0x11, knx::T_Data_Individual), check);
    auto otherSent = otherAtThePort.get_future();
    ASSERT_EQ(otherSent.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(otherSent.get(), callerThread) << "the T_ACK went out on another thread";
    k.port->deliver(telegram(0x2E, knx::T_ACK, 0, false, OtherDevice));
    ASSERT_EQ(sending.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(sending.get(), "Illegal state: cancelled");
    ASSERT_TRUE(otherAck->tryWaitDone(0));
    EXPECT_EQ(otherAck->getErrorCode(), 0) << otherAck->getErrorText();
}

}  // namespace
