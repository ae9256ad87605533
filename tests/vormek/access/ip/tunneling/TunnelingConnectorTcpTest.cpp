// The tunnelling connector over TCP: route-back endpoints, data requests without acknowledges,
// stream framing of what the server writes, and the end of the stream.
#include "access/core/Exception.h"
#include "support/TunnelFixture.h"

#include <Poco/Net/NetException.h>

#include <functional>

using namespace vormek::access;
using namespace talvo::test::knxnetip;
using talvo::test::toHex;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes tunnelingRequest(unsigned char sequence, const Bytes& cemi)
{
    Bytes body{0x04, 0x07, sequence, 0x00};
    body.insert(body.end(), cemi.begin(), cemi.end());
    return KnxNetIpTestServer::frame(0x0420, body);
}

}  // namespace

using TunnelingConnectorTcpTest = TunnelFixture;

TEST_F(TunnelingConnectorTcpTest, ConnectsWithRouteBackEndpointsAndSendsWithoutAcknowledges)
{
    open(2);
    ASSERT_TRUE(tunnel->isConnected());
    EXPECT_EQ(toHex(server.received(0x0205).at(0).bytes), "06100205001a08020000000000000802000000000000" "04040200");
    for (int i = 0; i < 3; ++i)
        send(GroupWrite);
    ASSERT_TRUE(server.waitForReceived(0x0420, 3));
    for (const auto& request : server.received(0x0420))
        EXPECT_EQ(request.bytes.at(8), 0);
    EXPECT_EQ(tunnel->getSequenceCounter(), 0);
    EXPECT_TRUE(server.received(0x0421).empty());
}

TEST_F(TunnelingConnectorTcpTest, FramesSplitAndJoinedInTheStreamComeOutWhole)
{
    open(2);
    ASSERT_TRUE(server.hasStream());
    const Bytes a = tunnelingRequest(0, GroupInd);
    const Bytes b = tunnelingRequest(5, GroupWrite);
    const Bytes c = tunnelingRequest(9, GroupInd);
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    joined.insert(joined.end(), c.begin(), c.begin() + 3);
    server.sendStream(joined, joined.size());
    ASSERT_TRUE(probe->waitForTelegrams(2));
    server.sendStream(Bytes(c.begin() + 3, c.end()), 1);
    ASSERT_TRUE(probe->waitForTelegrams(3));
    EXPECT_EQ(probe->telegrams(), (std::vector<Bytes>{GroupInd, GroupWrite, GroupInd}));
    EXPECT_TRUE(tunnel->isConnected());
}

TEST_F(TunnelingConnectorTcpTest, EndOfStreamAndImpossibleLengthEndTheConnection)
{
    open(2);
    server.closeStream();
    EXPECT_TRUE(probe->waitForEvents({5, 4}));
    EXPECT_FALSE(tunnel->isConnected());
    tunnel->close();

    probe->clear();
    open(2);
    server.sendStream({0x06, 0x10, 0x04, 0x20, 0x00, 0x02, 0x06, 0x10}, 8);
    EXPECT_TRUE(probe->waitForEvents({5, 4}));
    EXPECT_FALSE(tunnel->isConnected());
}

TEST_F(TunnelingConnectorTcpTest, RefusedTcpConnectFailsTheOpen)
{
    Poco::Net::ServerSocket closed;
    closed.bind(Poco::Net::SocketAddress(KnxNetIpTestServer::Host, 0), false);
    const unsigned short port = closed.address().port();
    closed.close();
    EXPECT_THROW(tunnel->openConnection(KnxNetIpTestServer::Host, KnxNetIpTestServer::Host, port, 2, false),
                 Poco::Net::NetException);
    EXPECT_FALSE(tunnel->isOpen());
}

TEST_F(TunnelingConnectorTcpTest, TcpConnectToAServerThatNeverAcceptsTimesOut)
{
    // A listener whose accept queue is full drops further connection attempts unanswered.
    Poco::Net::ServerSocket full;
    full.bind(Poco::Net::SocketAddress(KnxNetIpTestServer::Host, 0), false);
    full.listen(0);
    std::vector<Poco::Net::StreamSocket> queued;
    for (int i = 0; i < 4; ++i) {
        Poco::Net::StreamSocket socket;
        try {
            socket.connect(full.address(), Poco::Timespan(0, 200000));
            queued.push_back(socket);
        } catch (const Poco::TimeoutException&) {
            break;
        }
    }
    EXPECT_THROW(tunnel->openConnection(KnxNetIpTestServer::Host, KnxNetIpTestServer::Host, full.address().port(), 2,
                                        false),
                 Poco::TimeoutException);
    EXPECT_FALSE(tunnel->isOpen());
}

// A feature request on a tunnel that has ended fails at once with what ended it, without going on
// the wire; one whose response is awaited when the tunnel ends fails with that end. The response
// wait is far longer than any of this takes: a failure other than its time-out shows the end. The
// socket of an ended stream is closed at once.
TEST_F(TunnelingConnectorTcpTest, FeatureRequestsFailWithWhatEndedTheTunnel)
{
    constexpr unsigned short FeatureGet = 0x0422;
    struct Case
    {
        const char* name;
        std::function<void()> endBefore;  // ends the tunnel before the request, or nothing
        std::function<void()> endDuring;  // arms the server to end it while the response is awaited
        int code;
    };
    const int corrupt = CorruptStreamException().code();
    const std::vector<Case> cases{
        {"corrupt stream", [&] { server.sendStream({0x07, 0x10, 0x04, 0x20, 0x00, 0x0A}, 6); }, nullptr, corrupt},
        {"server closed the stream", [&] { server.closeStream(); }, nullptr, PortClosedException().code()},
        {"feature response claiming 530 bytes", nullptr,
         [&] { server.lieAboutNextLength([](unsigned short) { return 530; }); }, corrupt},
        {"server closes the stream in place of the response", nullptr,
         [&] { server.closeStreamOnReceiving(FeatureGet); }, PortClosedException().code()},
    };
    KnxNetIpTimings timings = shortTimings();
    timings.featureResponseMs = 20000;
    tunnel->setTimings(timings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->clear();
        open(2);
        ASSERT_TRUE(server.hasStream());
        if (c.endBefore) {
            c.endBefore();
            ASSERT_TRUE(probe->waitForEvents({5, 4}));
        } else {
            c.endDuring();
        }
        const std::size_t requests = server.received(FeatureGet).size();
        int code = 0;
        try {
            tunnel->readFeature(5);
        } catch (const Poco::Exception& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(server.received(FeatureGet).size(), requests + (c.endBefore ? 0 : 1));
        EXPECT_TRUE(server.waitForNoStream());
        tunnel->close();
    }
}
