/*
 * Tests ProtocolStack. Layers are added bottom first. A send walks them from the top down on the
 * caller's thread and throws any layer error except Ignored. A telegram passed up walks them from
 * the bottom on the receiving thread and is then published, while an internal packet is walked but
 * never published. Stopping releases senders still queued. Telegrams that arrive while a send is
 * walking wait and follow it in order. The last test checks the texts and codes of the kernel
 * errors.
 */
#include "KernelTestSupport.h"

#include "kernel/KernelException.h"
#include "support/PortProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace talvo::test::kernel;
using vormek::kernel::ProtocolLayer;
using vormek::kernel::ProtocolStack;
namespace knx = vormek::knx;

namespace {

// Notes the order in which layers see packets and sets a chosen error (or throws) on the way down.
class ScriptLayer : public ProtocolLayer
{
public:
    // The visit list is held by reference, so each test declares it before the stack that owns the
    // layer, and it outlives the layer.
    ScriptLayer(std::string name, std::vector<std::string>& visits)
        : ProtocolLayer(std::move(name))
        , _visits(visits)
    {
    }
    void start() override {}
    void stop() override {}
    // The visit is noted before any error or throw, so a failing layer still appears in the list.
    void handleTx(const ProtocolPacket::Ptr& packet) override
    {
        _visits.push_back(getName() + " tx");
        if (_error != 0)
            packet->setError(_error, *this);
        if (_throw)
            throw Poco::TimeoutException("no answer");
    }
    void handleRx(const ProtocolPacket::Ptr&) override { _visits.push_back(getName() + " rx"); }

    // Set directly by the tests between sends; 0 leaves the packet untouched.
    int _error = 0;
    bool _throw = false;

private:
    std::vector<std::string>& _visits;
};

// Notes the walks it takes part in and on which thread; a walk down can be held until released,
// and the layer can claim that it would send on receiving.
class GateLayer : public ProtocolLayer
{
public:
    GateLayer()
        : ProtocolLayer("Gate")
    {
    }
    void start() override {}
    void stop() override {}
    // Only the walk down passes the turnstile with holding allowed; receive walks are noted but
    // never held.
    void handleTx(const ProtocolPacket::Ptr&) override { _turnstile.pass("tx", true); }
    void handleRx(const ProtocolPacket::Ptr& packet) override
    {
        _turnstile.pass("rx " + std::to_string(packet->getKnxPacket()->getBuffer().back()), false);
    }
    // Atomic because the test changes it while the stack may be asking on another thread.
    bool sendsOnReceive(const ProtocolPacket&) const override { return _sends; }

    void hold(bool on) { _turnstile.hold(on); }
    bool waitForWalks(std::size_t count) { return _turnstile.waitForEntries(count); }
    std::vector<std::string> walks() { return _turnstile.entries(); }
    std::thread::id rxThread() { return _turnstile.threadOf("rx"); }

    std::atomic<bool> _sends{false};

private:
    Turnstile _turnstile;
};

// An incoming telegram whose last byte tells it apart.
ProtocolPacket::Ptr incoming(unsigned char mark)
{
    // The mark follows a complete telegram, so incoming(2) is recorded as "rx 2".
    Bytes bytes = telegram(0x29, knx::T_Data_Individual);
    bytes.push_back(mark);
    return protocolPacket(bytes, ProtocolPacket::Up);
}

std::shared_ptr<vormek::access::KnxPacket> knxPacket(knx::TpduType tpdu = knx::T_Data_Individual)
{
    // 0x11 is the cEMI L_Data.req code, as opposed to the 0x29 indication used by incoming().
    return std::make_shared<vormek::access::KnxPacket>(telegram(0x11, tpdu));
}

}  // namespace

TEST(ProtocolStack, StartWithoutLayersFails)
{
    talvo::test::LogCapture log("knx.kernel.ProtocolStack");
    ProtocolStack stack;
    try {
        stack.start();
        FAIL() << "started without layers";
    } catch (const vormek::kernel::NoLayersDefinedException& e) {
        EXPECT_EQ(e.code(), 0x3007);
    }
    EXPECT_EQ(log.count("There are no layers defined. Unable to start the protocol stack"), 1);
}

TEST(ProtocolStack, WalksDownFromTheTopAndUpFromTheBottomAndPublishes)
{
    std::vector<std::string> visits;
    ProtocolStack stack;
    auto bottom = std::make_shared<ScriptLayer>("Bottom", visits);
    auto top = std::make_shared<ScriptLayer>("Top", visits);
    // The first layer added is the bottom: a send visits Top before Bottom.
    stack.addLayer(bottom);
    stack.addLayer(top);
    talvo::test::ConnectorProbe probe(stack);
    stack.start();
    vormek::connector::ScopedQueueConnectorRxQueue received(stack);

    stack.send(knxPacket());
    EXPECT_EQ(visits, (std::vector<std::string>{"Top tx", "Bottom tx"}));
    EXPECT_TRUE(probe.waitForPackets(1, 1));

    visits.clear();
    auto incoming = protocolPacket(telegram(0x29, knx::T_Data_Individual), ProtocolPacket::Up);
    // waitDone returns the packet's error code once its walk is over; 0 means no layer set one.
    stack.postEvent(incoming);
    EXPECT_EQ(incoming->waitDone(), 0);
    EXPECT_EQ(visits, (std::vector<std::string>{"Bottom rx", "Top rx"}));
    EXPECT_EQ(received.receive(20000), incoming->getKnxPacket());

    // An internal packet passes every layer and is never published.
    visits.clear();
    auto internal = std::make_shared<ProtocolPacket>(1, 0, ProtocolPacket::Up);
    internal->setKnxPacket(std::make_shared<vormek::access::KnxPacket>(Bytes{1}));
    stack.postEvent(internal);
    EXPECT_EQ(internal->waitDone(), 0);
    EXPECT_EQ(visits.size(), 2u);
    // receive(0) throws at once when nothing is queued, which proves the internal packet was not
    // published.
    EXPECT_THROW(received.receive(0), Poco::TimeoutException);
    stack.stop();
}

TEST(ProtocolStack, LayerErrorsReachTheSenderExceptIgnored)
{
    std::vector<std::string> visits;
    ProtocolStack stack;
    auto bottom = std::make_shared<ScriptLayer>("Bottom", visits);
    auto transport = std::make_shared<ScriptLayer>("Transport Layer", visits);
    stack.addLayer(bottom);
    stack.addLayer(transport);
    talvo::test::ConnectorProbe probe(stack);
    stack.start();

    // Ignored stops the walk at the transport layer, so Bottom is never visited, yet the sender
    // gets no exception.
    transport->_error = vormek::kernel::Ignored;
    EXPECT_NO_THROW(stack.send(knxPacket()));
    EXPECT_EQ(visits, std::vector<std::string>{"Transport Layer tx"});

    transport->_error = vormek::kernel::Rejected;
    try {
        stack.send(knxPacket());
        FAIL() << "a refused packet was reported as sent";
    } catch (const Poco::Exception& e) {
        // The error becomes exception 0x3005, whose message names the layer and the error.
        EXPECT_EQ(e.code(), 0x3005);
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Rejected");
    }

    // An exception without a code of its own still stops the packet.
    transport->_error = 0;
    transport->_throw = true;
    try {
        stack.send(knxPacket());
        FAIL() << "a failed layer was reported as sent";
    } catch (const Poco::Exception& e) {
        // A layer's own exception is turned into the generic code 0x3000, with "Protocol Error" as
        // its text.
        EXPECT_EQ(e.code(), 0x3000);
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Protocol Error");
    }
    // Settling first lets late notifications arrive; none of the three failed or ignored sends may
    // be counted.
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.countPackets(1), 0);

    // Only KNX packets are accepted.
    try {
        // Only vormek::access::KnxPacket is accepted; a plain connector packet is refused with
        // code 0x3008.
        stack.send(std::make_shared<vormek::connector::Packet>(Bytes{1, 2}));
        FAIL() << "a connector packet was accepted";
    } catch (const vormek::kernel::PacketException& e) {
        EXPECT_EQ(e.code(), 0x3008);
    }
    stack.stop();
}

TEST(ProtocolStack, StoppingReleasesWaitingSenders)
{
    std::vector<std::string> visits;
    auto stack = std::make_shared<ProtocolStack>();
    stack->addLayer(std::make_shared<ScriptLayer>("Bottom", visits));
    // Never started: the sender waits in the queue until the stack stops.
    int code = -1;
    // code stays -1 unless send returns or throws a Poco exception, so the check below tells
    // success apart from release.
    std::thread sender([&] {
        try {
            stack->send(knxPacket());
            code = 0;
        } catch (const Poco::Exception& e) {
            code = e.code();
        }
    });
    // The sender may post before or after the stop; either way it is released.
    stack->stop();
    sender.join();
    // Released with the generic error rather than reported as sent, and no layer ever saw the
    // packet.
    EXPECT_EQ(code, 0x3000);
    EXPECT_TRUE(visits.empty());
}

TEST(ProtocolStack, ReceivedTelegramsAreWalkedOnTheReceivingThread)
{
    ProtocolStack stack;
    auto gate = std::make_shared<GateLayer>();
    stack.addLayer(gate);
    stack.start();
    vormek::connector::ScopedQueueConnectorRxQueue received(stack);

    auto quiet = incoming(1);
    // passUp walks at once on the calling thread: the walk is noted and the packet is already
    // published when it returns, so receive(0) succeeds.
    stack.passUp(quiet);
    EXPECT_EQ(gate->walks(), std::vector<std::string>{"rx 1"});
    EXPECT_EQ(gate->rxThread(), std::this_thread::get_id());
    EXPECT_EQ(received.receive(0), quiet->getKnxPacket());

    // A walk that would send as well: what it sends waits for the walk's end (LinkLayerTest), the
    // telegram does not wait for the worker.
    gate->_sends = true;
    auto answering = incoming(2);
    stack.passUp(answering);
    EXPECT_EQ(gate->walks(), (std::vector<std::string>{"rx 1", "rx 2"}));
    EXPECT_EQ(gate->rxThread(), std::this_thread::get_id());
    EXPECT_EQ(received.receive(0), answering->getKnxPacket());
    stack.stop();
}

TEST(ProtocolStack, TelegramsReceivedDuringASendersWalkFollowItInOrder)
{
    ProtocolStack stack;
    auto gate = std::make_shared<GateLayer>();
    stack.addLayer(gate);
    stack.start();
    // The send's walk is held inside the gate layer, so the two telegrams passed up now must wait
    // behind it.
    gate->hold(true);
    std::thread sender([&] { stack.send(knxPacket()); });
    ASSERT_TRUE(gate->waitForWalks(1));
    auto first = incoming(1);
    auto second = incoming(2);
    stack.passUp(first);
    stack.passUp(second);
    // Both passUp calls returned without walking, because the held send still occupies the stack.
    EXPECT_EQ(gate->walks(), std::vector<std::string>{"tx"});
    gate->hold(false);
    sender.join();
    // Waiting for the second telegram is enough, since telegrams are walked in the order they were
    // passed up.
    EXPECT_EQ(second->waitDone(), 0);
    EXPECT_EQ(gate->walks(), (std::vector<std::string>{"tx", "rx 1", "rx 2"}));
    stack.stop();
}

TEST(KernelErrors, TextsOfCodes)
{
    EXPECT_EQ(vormek::kernel::kernelErrorText(0x300B, ""), "No confirm from device (T-Ack missing)");
    // An unknown code gets the generic text unless a non-empty text is given, which is then
    // returned as it is.
    EXPECT_EQ(vormek::kernel::kernelErrorText(0x1234, ""), "Unknown Kernel Error");
    EXPECT_EQ(vormek::kernel::kernelErrorText(0x1234, "Broken"), "Broken");
    EXPECT_STREQ(vormek::kernel::ConnectionFailedRejectedException().name(),
                 "Could not open transport layer connection.\nDevice rejected the connection.");
    EXPECT_EQ(vormek::kernel::ConfirmTimeoutException().code(), 0x300B);
}
