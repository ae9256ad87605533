// How a tunnel ends when its server stops answering, against the KNXnet/IP test server: a failed
// heartbeat or an unacknowledged request ends the connection at once (one DISCONNECT_REQUEST, no
// wait for its answer), a request waiting for its turn behind the failing heartbeat fails with the
// loss instead of going on the wire, and close returns promptly in every state with no worker of
// the connector left running.
#include "access/core/Exception.h"
#include "support/LogCapture.h"
#include "support/TunnelFixture.h"

#include <chrono>
#include <future>
#include <thread>

using namespace vormek::access;
using namespace talvo::test::knxnetip;
using talvo::test::LogCapture;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned short ConnectionStateRequest = 0x0207;
constexpr unsigned short DisconnectRequest = 0x0209;
constexpr unsigned short TunnelingRequest = 0x0420;

// A heartbeat on every tick; each unanswered CONNECTIONSTATE_REQUEST waits `stateWait`. The
// DISCONNECT_RESPONSE waits are long, so that waiting for one shows.
KnxNetIpTimings silentServerTimings(unsigned int stateWaitMs)
{
    KnxNetIpTimings timings = shortTimings();
    timings.heartbeatTickMs = 50;
    timings.heartbeatIntervalMs = 0;
    timings.connectionStateResponseMs = stateWaitMs;
    timings.disconnectResponseMs = 5000;
    return timings;
}

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class ConnectionEndTest : public TunnelFixture
{
protected:
    // The server answers neither heartbeats nor disconnects from now on.
    void silenceServer()
    {
        server.dropIncoming(ConnectionStateRequest, -1);
        server.dropIncoming(DisconnectRequest, -1);
    }
};

}  // namespace

TEST_F(ConnectionEndTest, FailedHeartbeatEndsTheConnectionWithoutWaitingForTheDisconnect)
{
    tunnel->setTimings(silentServerTimings(100));
    silenceServer();
    open();
    ASSERT_TRUE(server.waitForReceived(ConnectionStateRequest, 1));
    const auto start = Clock::now();

    ASSERT_TRUE(probe->waitForEvents({3, 5, 4})) << ::testing::PrintToString(probe->events());
    // Three heartbeat attempts of 100 ms, then at once the end: not the 3 x 5 s of the exchange.
    EXPECT_LT(since(start), std::chrono::milliseconds(2500));
    EXPECT_FALSE(tunnel->isConnected());
    ASSERT_TRUE(server.waitForReceived(DisconnectRequest, 1));
    EXPECT_EQ(server.received(DisconnectRequest).size(), 1u);
}

TEST_F(ConnectionEndTest, RequestWaitingBehindAFailingHeartbeatFailsWithTheLoss)
{
    tunnel->setTimings(silentServerTimings(400));
    silenceServer();
    open();
    ASSERT_TRUE(server.waitForReceived(ConnectionStateRequest, 1));

    // The heartbeat holds the exchange for 3 x 400 ms; the request waits for its turn.
    try {
        send(GroupWrite);
        FAIL() << "sent into a lost connection";
    } catch (const PortOpenException& e) {
        EXPECT_EQ(e.message(), "The connection to the KNXnet/IP server was lost");
    }
    EXPECT_TRUE(server.received(TunnelingRequest).empty());
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
}

TEST_F(ConnectionEndTest, UnacknowledgedRequestEndsTheConnectionWithoutWaitingForTheDisconnect)
{
    auto timings = shortTimings();
    timings.disconnectResponseMs = 5000;
    tunnel->setTimings(timings);
    open();
    silenceServer();
    server.dropIncoming(TunnelingRequest, -1);

    const auto start = Clock::now();
    EXPECT_THROW(send(GroupWrite), NoResponseLocalDeviceException);
    // Three attempts of 200 ms; the DISCONNECT_REQUEST goes out once, unanswered and not waited for.
    EXPECT_LT(since(start), std::chrono::milliseconds(2500));
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
    ASSERT_TRUE(server.waitForReceived(DisconnectRequest, 1));
    EXPECT_EQ(server.received(DisconnectRequest).size(), 1u);
}

// Close while the heartbeat waits for its answer, and close of a connection whose server has just
// stopped answering: within a second each, one DISCONNECT_REQUEST, and nothing of the connector
// writes a line after close has returned.
TEST_F(ConnectionEndTest, CloseReturnsPromptlyFromASilentServerAndNoWorkerRunsAfterIt)
{
    for (const bool heartbeatRunning : {true, false}) {
        SCOPED_TRACE(heartbeatRunning ? "during the heartbeat" : "without a heartbeat");
        server.clearJournal();
        KnxNetIpTimings timings = silentServerTimings(5000);
        if (!heartbeatRunning)
            timings.heartbeatTickMs = timings.heartbeatIntervalMs = timings.quietIntervalMs = 3600L * 1000;
        // Made before the connector's threads start, which it then hears.
        LogCapture lines(LogCapture::EveryLogger{});
        TunnelingConnector connector;
        connector.setTimings(timings);
        connector.setCoreVersion(2);
        openOn(connector, 1);
        silenceServer();
        if (heartbeatRunning) {
            ASSERT_TRUE(server.waitForReceived(ConnectionStateRequest, 1));
        }

        const auto start = Clock::now();
        // An unanswered DISCONNECT_REQUEST does not make close fail.
        EXPECT_NO_THROW(connector.close());
        EXPECT_LT(since(start), std::chrono::seconds(1));
        EXPECT_FALSE(connector.isOpen());
        EXPECT_FALSE(connector.isConnected());
        const std::size_t written = lines.lines().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(lines.lines().size(), written) << ::testing::PrintToString(lines.texts());
        EXPECT_EQ(lines.count("doKeepAlive"), 0) << "a heartbeat given up by close is no error";
        EXPECT_EQ(server.received(DisconnectRequest).size(), 1u);
        server.dropIncoming(ConnectionStateRequest, 0);
        server.dropIncoming(DisconnectRequest, 0);
    }
}
