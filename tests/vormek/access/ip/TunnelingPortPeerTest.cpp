// The tunnelling port against a real KNXnet/IP server (knxd on a dummy bus): open with the
// server's description and the tunnel's address, a telegram from one tunnel to another, the
// heartbeat, a clean close, a server that goes away in the middle of a session and comes back, and
// a server that freezes (at the default timings).
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "knx/AddressText.h"
#include "support/Knxd.h"
#include "support/LogCapture.h"
#include "support/PortProbes.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace keys = vormek::access::keys;
using vormek::access::KnxNetIpTimings;
using vormek::access::KnxPacket;
using vormek::access::TunnelingPort;
using talvo::test::ConnectorProbe;
using talvo::test::Knxd;
using Bytes = std::vector<unsigned char>;

namespace {

// Group value write 1 to 1/2/1; the server puts the tunnel's address in as source.
const Bytes GroupWrite = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81};

// Heartbeats every few hundred milliseconds and a failed one noticed within about a second.
KnxNetIpTimings quickTimings()
{
    KnxNetIpTimings timings;
    timings.heartbeatTickMs = 100;
    timings.quietIntervalMs = 200;
    timings.connectionStateResponseMs = 300;
    timings.disconnectResponseMs = 300;
    return timings;
}

std::shared_ptr<TunnelingPort> portTo(const Knxd& knxd)
{
    auto port = std::make_shared<TunnelingPort>();
    port->setIpAddress(knxd.address());
    port->setServerPort(knxd.port());
    port->setProperty(keys::NetworkInterface, knxd.address());
    port->setConnectionTimings(quickTimings());
    return port;
}

unsigned short serviceType(const vormek::connector::PacketPtr& packet)
{
    const Bytes& bytes = packet->getBuffer();
    return bytes.size() < 4 ? 0 : static_cast<unsigned short>(bytes[2] << 8 | bytes[3]);
}

// The port's packets of one KNXnet/IP service type and direction, counted as they are delivered.
class ServiceWatch
{
public:
    ServiceWatch(vormek::connector::Connector& port, unsigned short service, int direction)
        : _state(std::make_shared<State>())
    {
        auto state = _state;
        _connection = port.getPacketSignal().connect([state, service, direction](auto packet, int dir) {
            if (dir != direction || !vormek::access::toTransportPacket(packet, false) || serviceType(packet) != service)
                return;
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->count;
            state->changed.notify_all();
        });
    }
    ~ServiceWatch() { _connection.disconnect(); }

    int count() const
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        return _state->count;
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(_state->mutex);
        return _state->changed.wait_for(lock, talvo::test::ProbePatience, [&] { return _state->count >= n; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    std::shared_ptr<State> _state;
    boost::signals2::connection _connection;
};

// The first L_Data.ind to the group address of GroupWrite that the queue receives.
KnxPacket::Ptr receiveGroupWrite(vormek::connector::ScopedQueueConnectorRxQueue& queue)
{
    for (;;) {
        const KnxPacket::Ptr packet = vormek::access::toKnxPacket(queue.receive(5000), false);
        if (packet && packet->getBuffer().size() == GroupWrite.size() && packet->getBuffer()[0] == 0x29 &&
            packet->getBuffer()[6] == 0x0A && packet->getBuffer()[7] == 0x01)
            return packet;
    }
}

bool containsInOrder(const std::vector<unsigned long>& events, const std::vector<unsigned long>& wanted)
{
    auto position = events.begin();
    for (const unsigned long code : wanted) {
        position = std::find(position, events.end(), code);
        if (position == events.end())
            return false;
        ++position;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Records a measured span in the test's report (--gtest_output).
void recordMs(const char* name, Clock::duration span)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    ::testing::Test::RecordProperty(name, static_cast<int>(ms));
}

// The port's events with the moment each was delivered.
class TimedEvents
{
public:
    explicit TimedEvents(vormek::connector::Connector& port)
        : _state(std::make_shared<State>())
    {
        _connection = port.getEventSignal().connect([state = _state](unsigned long code) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->events.emplace_back(code, Clock::now());
            state->changed.notify_all();
        });
    }
    ~TimedEvents() { _connection.disconnect(); }

    // Only events delivered from then on count.
    void countFrom(Clock::time_point start)
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->start = start;
    }
    // When the first counted event of the code was delivered; empty when none came in time.
    std::optional<Clock::time_point> waitFor(unsigned long code, std::chrono::seconds patience) const
    {
        std::optional<Clock::time_point> found;
        std::unique_lock<std::mutex> lock(_state->mutex);
        _state->changed.wait_for(lock, patience, [&] {
            for (const auto& [event, at] : _state->events) {
                if (event == code && at >= _state->start) {
                    found = at;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::pair<unsigned long, Clock::time_point>> events;
        Clock::time_point start;
    };
    std::shared_ptr<State> _state;
    boost::signals2::connection _connection;
};

// A port at the default timings on the server, open (its tunnel and its management connection
// up), with every log line captured from before its threads start, and the moment of the freeze.
class FrozenServerSession
{
public:
    struct Outcome {
        std::string failure;  // empty when the send went through
        Clock::time_point endedAt;
    };

    explicit FrozenServerSession(Knxd& knxd)
        : _knxd(knxd)
        , _lines(talvo::test::LogCapture::EveryLogger{})
        , port(std::make_shared<TunnelingPort>())
        , events(*port)
        , _heartbeatAnswers(*port, 0x0208, 0)
    {
        port->setIpAddress(knxd.address());
        port->setServerPort(knxd.port());
        port->setProperty(keys::NetworkInterface, knxd.address());
        port->setRouteTransportPacket(true);
        port->open();
    }
    ~FrozenServerSession()
    {
        port.reset();
        _knxd.thaw();
    }

    void freeze()
    {
        _linesBeforeFreeze = _lines.lines().size();
        _knxd.freeze();
        frozenAt = Clock::now();
        events.countFrom(frozenAt);
    }
    // The lines at the priority or above (PRIO_INFORMATION: what a user's log shows) written since
    // the freeze, each as its priority and text.
    std::vector<std::string> linesSinceFreeze(Poco::Message::Priority priority) const
    {
        const auto lines = _lines.lines();
        std::vector<std::string> texts;
        for (std::size_t i = _linesBeforeFreeze; i < lines.size(); ++i)
            if (lines[i].priority <= priority)
                texts.push_back(std::to_string(lines[i].priority) + " " + lines[i].text);
        return texts;
    }
    // Returns right after the next heartbeat answer, so that the next heartbeat is seconds away.
    void awaitHeartbeatAnswer() { ASSERT_TRUE(_heartbeatAnswers.waitFor(_heartbeatAnswers.count() + 1)); }

    Outcome send()
    {
        try {
            port->send(std::make_shared<KnxPacket>(GroupWrite));
            return {std::string(), Clock::now()};
        } catch (const Poco::Exception& e) {
            return {e.displayText(), Clock::now()};
        }
    }

    void expectPromptCloseWithoutWorkersAfterIt()
    {
        const auto start = Clock::now();
        port->close();
        recordMs("close_ms", Clock::now() - start);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(port->isOpen());
        const std::size_t written = _lines.lines().size();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto texts = _lines.texts();
        EXPECT_EQ(texts.size(), written) << "written after close: "
                                         << ::testing::PrintToString(std::vector<std::string>(
                                                texts.begin() + static_cast<long>(std::min(written, texts.size())),
                                                texts.end()));
    }

private:
    Knxd& _knxd;
    talvo::test::LogCapture _lines;
    std::size_t _linesBeforeFreeze = 0;

public:
    std::shared_ptr<TunnelingPort> port;
    TimedEvents events;
    Clock::time_point frozenAt;

private:
    ServiceWatch _heartbeatAnswers;
};

class TunnelingPortPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
    }

    std::unique_ptr<Knxd> knxd;
};

}  // namespace

TEST_F(TunnelingPortPeer, OpensWithTheServersDescriptionAndTheTunnelAddress)
{
    const auto port = portTo(*knxd);
    ConnectorProbe probe(*port);

    port->open();

    ASSERT_TRUE(port->isOpen());
    EXPECT_EQ(port->getProperty(keys::TunnelingDeviceName).extract<std::string>(), "talvo-test");
    EXPECT_EQ(port->getProperty(keys::TunnelingCoreVersion).extract<unsigned int>(), 1u);
    EXPECT_EQ(port->getProperty(keys::TunnelingTransportProtocol).extract<unsigned int>(), 1u);
    EXPECT_EQ(port->getIndividualAddress(), 0x0001u);
    EXPECT_EQ(port->getProtocol(), 4u);
    EXPECT_EQ(port->getLayer(), 1u);
    // knxd gives its tunnels the addresses 0.0.2 to 0.0.9.
    const unsigned short tunnelAddress = port->getTunnelIndividualAddress();
    EXPECT_GE(tunnelAddress, 0x0002);
    EXPECT_LE(tunnelAddress, 0x0009);
    EXPECT_EQ(port->getDescription(),
              knxd->address() + " (" + vormek::knx::formatIndividualAddressPlain(tunnelAddress) + ") talvo-test");
    // Local device management travels over the management connection; knxd refuses the read,
    // which leaves the smallest APDU length.
    EXPECT_EQ(port->getMaxApduLength(), 15u);
    EXPECT_FALSE(vormek::utility::isVisible(*port, keys::TunnelRequestedIndividualAddress));

    // The first heartbeat answer announces the bus.
    EXPECT_TRUE(probe.waitForEvent(vormek::access::KnxPort::KnxBusConnectedEvent));
    EXPECT_EQ(port->getProperty(keys::KnxBusState).convert<unsigned int>(), 2u);
    EXPECT_TRUE(containsInOrder(probe.events(), {1, 2}));
}

TEST_F(TunnelingPortPeer, TelegramReachesAnotherTunnel)
{
    const auto sender = portTo(*knxd);
    const auto listener = portTo(*knxd);
    sender->open();
    listener->open();
    ASSERT_NE(sender->getTunnelIndividualAddress(), listener->getTunnelIndividualAddress());

    vormek::connector::ScopedQueueConnectorRxQueue queue(*listener);
    // Returns once the server confirmed the telegram (L_Data.con).
    sender->send(std::make_shared<KnxPacket>(GroupWrite));

    const KnxPacket::Ptr received = receiveGroupWrite(queue);
    const Bytes& bytes = received->getBuffer();
    EXPECT_EQ(bytes[4] << 8 | bytes[5], sender->getTunnelIndividualAddress());
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), Bytes(GroupWrite.begin() + 8, GroupWrite.end()));
}

TEST_F(TunnelingPortPeer, HeartbeatKeepsTheConnectionAndCloseDisconnectsCleanly)
{
    const auto port = portTo(*knxd);
    port->setRouteTransportPacket(true);
    ServiceWatch heartbeats(*port, 0x0208, 0);
    ServiceWatch disconnectResponses(*port, 0x020A, 0);
    ConnectorProbe probe(*port);
    port->open();

    ASSERT_TRUE(heartbeats.waitFor(4));
    EXPECT_TRUE(port->isOpen());

    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(disconnectResponses.waitFor(1));
    // Closing switches the port's notifications off after what was queued has been delivered.
    ASSERT_TRUE(probe.waitForEvent(4));
    EXPECT_TRUE(containsInOrder(probe.events(), {1, 2, 3, 4}));
    EXPECT_EQ(probe.countEvent(5), 0);

    // The server let the channel go: the port connects again.
    port->open();
    EXPECT_TRUE(port->isOpen());
}

TEST_F(TunnelingPortPeer, ServerGoneEndsTheSessionAndTheNextOpenConnectsAgain)
{
    const auto port = portTo(*knxd);
    ConnectorProbe probe(*port);
    port->open();
    ASSERT_TRUE(probe.waitForEvent(vormek::access::KnxPort::KnxBusConnectedEvent));
    const std::size_t before = probe.events().size();

    knxd->stop();

    // The unanswered heartbeat ends the tunnel: closing, terminated, closed.
    ASSERT_TRUE(probe.waitForEvent(4, 1));
    const auto events = probe.events();
    EXPECT_TRUE(containsInOrder({events.begin() + static_cast<long>(before), events.end()}, {3, 5, 4}));
    EXPECT_FALSE(port->isOpen());

    knxd->start();
    port->open();
    ASSERT_TRUE(port->isOpen());
    vormek::connector::ScopedQueueConnectorRxQueue queue(*port);
    EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(GroupWrite)));
}

// A server that freezes (keeps its sockets, answers nothing) at the default timings. The failed
// heartbeat ends the tunnel with closing, terminated and closed together, within its own time-out
// (at most two ticks of 2.5 s before it starts, three attempts of 6 s), and a request that waited
// for its turn behind it fails with the loss at that moment; close then returns within a second.
TEST_F(TunnelingPortPeer, FrozenServerEndsTheSessionWithinTheHeartbeatsTimeOut)
{
    FrozenServerSession session(*knxd);
    session.freeze();
    // A heartbeat has started by now and holds the tunnel's exchange.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    auto request = std::async(std::launch::async, [&] { return session.send(); });

    const auto closing = session.events.waitFor(3, std::chrono::seconds(40));
    const auto terminated = session.events.waitFor(5, std::chrono::seconds(5));
    const auto closed = session.events.waitFor(4, std::chrono::seconds(5));
    ASSERT_TRUE(closing && terminated && closed);
    recordMs("closed_after_freeze_ms", *closed - session.frozenAt);
    recordMs("closing_to_closed_ms", *closed - *closing);
    EXPECT_LT(*closed - session.frozenAt, std::chrono::seconds(25));
    EXPECT_LT(*closed - *closing, std::chrono::seconds(1));

    ASSERT_EQ(request.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const FrozenServerSession::Outcome outcome = request.get();
    EXPECT_EQ(outcome.failure, "The port is not open: The connection to the KNXnet/IP server was lost");
    recordMs("request_after_freeze_ms", outcome.endedAt - session.frozenAt);
    recordMs("request_after_closing_ms", outcome.endedAt - *closing);
    EXPECT_LT(outcome.endedAt - *closing, std::chrono::seconds(1));
    EXPECT_FALSE(session.port->isOpen());

    session.expectPromptCloseWithoutWorkersAfterIt();
}

// close called while the heartbeat waits for the frozen server.
TEST_F(TunnelingPortPeer, CloseDuringTheFailingHeartbeatReturnsWithinASecond)
{
    FrozenServerSession session(*knxd);
    session.freeze();
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_TRUE(session.port->isOpen()) << "the heartbeat is still waiting";
    session.expectPromptCloseWithoutWorkersAfterIt();
    EXPECT_TRUE(session.events.waitFor(4, std::chrono::seconds(5)));
}

// A request sent into the frozen server right after a heartbeat was answered goes on the wire
// first: it fails once its three acknowledge waits of 3 s have passed, the tunnel ending with it,
// not after a DISCONNECT exchange on top.
TEST_F(TunnelingPortPeer, RequestIntoAFrozenServerFailsWhenItsAcknowledgesAreMissing)
{
    FrozenServerSession session(*knxd);
    session.awaitHeartbeatAnswer();
    session.freeze();
    const FrozenServerSession::Outcome outcome = session.send();
    EXPECT_FALSE(outcome.failure.empty());
    recordMs("request_after_freeze_ms", outcome.endedAt - session.frozenAt);
    EXPECT_LT(outcome.endedAt - session.frozenAt, std::chrono::seconds(11));
    EXPECT_FALSE(session.port->isOpen());
    const auto closed = session.events.waitFor(4, std::chrono::seconds(5));
    ASSERT_TRUE(closed);
    EXPECT_LT(*closed - outcome.endedAt, std::chrono::seconds(1));
    // The caller has the failure; the log has a line for it and one for the lost connection at
    // most, nothing louder than information.
    EXPECT_EQ(session.linesSinceFreeze(Poco::Message::PRIO_WARNING), std::vector<std::string>{});
    EXPECT_LE(session.linesSinceFreeze(Poco::Message::PRIO_INFORMATION).size(), 2u)
        << ::testing::PrintToString(session.linesSinceFreeze(Poco::Message::PRIO_INFORMATION));

    session.expectPromptCloseWithoutWorkersAfterIt();
}

// knxd with its discovery off answers no DESCRIPTION_REQUEST but tunnels: the port opens without
// the description's values, after one description wait and the connect, and carries telegrams.
TEST(TunnelingPortPeerWithoutDiscovery, OpensWithoutTheDescriptionAndCarriesTelegrams)
{
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd(Knxd::Routing::On, Knxd::Discovery::Off);
    auto port = std::make_shared<TunnelingPort>();
    port->setIpAddress(knxd.address());
    port->setServerPort(knxd.port());
    port->setProperty(keys::NetworkInterface, knxd.address());

    const auto start = Clock::now();
    port->open();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    ASSERT_TRUE(port->isOpen());
    EXPECT_EQ(port->getProperty(keys::TunnelingDeviceName).convert<std::string>(), "");
    const unsigned short tunnelAddress = port->getTunnelIndividualAddress();
    EXPECT_GE(tunnelAddress, 0x0002);
    EXPECT_LE(tunnelAddress, 0x0009);
    EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(GroupWrite)));
    port->close();
}
