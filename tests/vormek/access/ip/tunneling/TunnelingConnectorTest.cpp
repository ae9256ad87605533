// The tunnelling connector over UDP against the KNXnet/IP test server: connect and its refusals,
// data requests with acknowledges and repetitions, the receive sequence rules, the server's
// disconnect, the heartbeat and datagrams that must be ignored.
#include "access/core/Exception.h"
#include "support/LogCapture.h"
#include "support/TunnelFixture.h"
#include "support/knxnetip/KnxNetIpBytes.h"

#include <Poco/Net/DatagramSocket.h>

using namespace vormek::access;
using namespace talvo::test::knxnetip;
using talvo::test::CapturedLine;
using talvo::test::LogCapture;
using talvo::test::toHex;

namespace {

// The service types the test server's journal is filtered by; received(type) returns the frames of
// that type, and the tests read them in the order they arrived.
constexpr unsigned short ConnectRequest = 0x0205;
constexpr unsigned short ConnectionStateRequest = 0x0207;
constexpr unsigned short DisconnectRequest = 0x0209;
constexpr unsigned short DisconnectResponse = 0x020A;
constexpr unsigned short TunnelingRequest = 0x0420;
constexpr unsigned short TunnelingAck = 0x0421;

// Collects byte 8 of each frame, the sequence counter of its connection header (after the six-byte
// header come structure length, channel and counter), so a journal compares as a list such as {0,
// 0} for a request and its repetition; at() fails the test on a frame shorter than nine bytes.
std::vector<unsigned char> sequencesOf(const std::vector<KnxNetIpTestServer::Received>& frames)
{
    std::vector<unsigned char> sequences;
    for (const auto& frame : frames)
        sequences.push_back(frame.bytes.at(8));
    return sequences;
}

}  // namespace

using TunnelingConnectorTest = TunnelFixture;

TEST_F(TunnelingConnectorTest, ConnectsAndTakesChannelAndTunnelAddressFromTheResponse)
{
    open();
    ASSERT_TRUE(tunnel->isConnected());
    // The fixture's server answers the connect with channel 7 and tunnel address 0x11F1; both are
    // taken from that response, not chosen by the connector.
    EXPECT_EQ(tunnel->getChannelId(), 7);
    EXPECT_EQ(tunnel->getTunnelIndividualAddress(), 0x11F1);
    // The CRD is kept as the response's raw data block, so its last two bytes are the same 0x11F1
    // the getter returns.
    EXPECT_EQ(toHex(tunnel->getCrd()), "040411f1");

    const auto requests = server.received(ConnectRequest);
    ASSERT_EQ(requests.size(), 1u);
    const unsigned short port = server.clientAddress().port();
    // Both HPAIs announce the client's own endpoint with the port the server saw it send from, so
    // the expected request is rebuilt from that port each run.
    const std::string hpai = "08017f000001" + toHex({static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)});
    EXPECT_EQ(toHex(requests[0].bytes), "06100205001a" + hpai + hpai + "04040200");
    EXPECT_TRUE(probe->waitForEvents({1, 2}));
}

TEST_F(TunnelingConnectorTest, ConnectRequestCarriesLayerAndRequestedAddress)
{
    // Each case pairs a layer and requested individual address with the CRI that must end the
    // connect request; a non-zero address lengthens the CRI to six bytes with the address
    // appended, 0x1234 giving "060402001234".
    struct Case
    {
        Layer layer;
        unsigned short requested;
        std::string cri;
    };
    for (const Case& c : {Case{LayerLink, 0, "04040200"}, Case{LayerBusmonitor, 0, "04048000"},
                          Case{LayerRaw, 0, "04040400"}, Case{LayerLink, 0x1234, "060402001234"}}) {
        // Cleared so that received(ConnectRequest) holds only this connector's request and size()
        // must be exactly 1.
        server.clearJournal();
        TunnelingConnector connector;
        configure(connector);
        connector.setLayer(c.layer);
        connector.setRequestedIndividualAddress(c.requested);
        openOn(connector, 1);
        const auto requests = server.received(ConnectRequest);
        ASSERT_EQ(requests.size(), 1u);
        const std::string hex = toHex(requests[0].bytes);
        // Only the tail is compared, because the HPAIs before the CRI carry a port that differs
        // per connector.
        EXPECT_EQ(hex.substr(hex.size() - c.cri.size()), c.cri) << c.cri;
        connector.close();
    }

    TunnelingConnector unsupported;
    configure(unsupported);
    unsupported.setLayer(LayerTransport);
    // The transport layer is not offered by this connector: the open throws
    // UnsupportedLayerException.
    EXPECT_THROW(openOn(unsupported, 1), UnsupportedLayerException);
}

TEST_F(TunnelingConnectorTest, RefusedConnectsThrowTheStatusException)
{
    struct Case
    {
        unsigned char status;
        int code;
    };
    // Each refusal status in the connect response maps to one exception code; after the throw the
    // connector is neither connected nor open, so a failed open leaves nothing to close.
    for (const Case& c : {Case{0x22, 0x100F}, Case{0x23, 0x1010}, Case{0x24, 0x1011}, Case{0x29, 0x1012},
                          Case{0x25, 0x1027}}) {
        server.setConnectStatus(c.status);
        TunnelingConnector connector;
        configure(connector);
        try {
            openOn(connector, 1);
            ADD_FAILURE() << "no refusal for " << int(c.status);
        } catch (const KnxNetIpException& e) {
            EXPECT_EQ(e.code(), c.code) << int(c.status);
        }
        EXPECT_FALSE(connector.isConnected());
        EXPECT_FALSE(connector.isOpen());
    }
    // Status 0x24 must also arrive as the NoMoreConnectionsException type, so callers can catch it
    // by type and not only by code.
    server.setConnectStatus(0x24);
    TunnelingConnector connector;
    configure(connector);
    EXPECT_THROW(openOn(connector, 1), NoMoreConnectionsException);
}

TEST_F(TunnelingConnectorTest, NoKnxConnectionStatusIsAcceptedInEitherForm)
{
    // Status 0x27 in the connect response is not a refusal: the tunnel opens and takes its address
    // from the CRD as usual.
    server.setConnectStatus(0x27);
    open();
    EXPECT_TRUE(tunnel->isConnected());
    EXPECT_EQ(tunnel->getTunnelIndividualAddress(), 0x11F1);
    tunnel->close();

    // When that negative response carries no CRD the connection still stands, but there is no
    // tunnel address, so the getter throws AccessPortException instead of returning one.
    server.setNegativeConnectWithoutCrd(true);
    open();
    EXPECT_TRUE(tunnel->isConnected());
    EXPECT_TRUE(tunnel->getCrd().empty());
    EXPECT_THROW(tunnel->getTunnelIndividualAddress(), AccessPortException);
}

TEST_F(TunnelingConnectorTest, DataRequestsCountTheirSequenceAndWrapAfter255)
{
    open();
    // 257 sends run the counter 0 to 255 and wrap the 257th to 0, leaving 1 as the next counter.
    for (int i = 0; i < 257; ++i)
        send(GroupWrite);
    const auto requests = server.received(TunnelingRequest);
    ASSERT_EQ(requests.size(), 257u);
    // The first request carries counter 0 and the cEMI appended unchanged after the four-byte
    // connection header.
    EXPECT_EQ(toHex(requests[0].bytes), "06100420001504070000" + toHex(GroupWrite));
    EXPECT_EQ(requests[1].bytes.at(8), 1);
    EXPECT_EQ(requests[255].bytes.at(8), 255);
    EXPECT_EQ(requests[256].bytes.at(8), 0);
    EXPECT_EQ(tunnel->getSequenceCounter(), 1);
}

TEST_F(TunnelingConnectorTest, LostAcknowledgeRepeatsWithTheSameCounter)
{
    open();
    // The server ignores the first request, so its acknowledge never comes; the connector repeats
    // it with the same counter 0, and only the acknowledged repetition moves the counter on to 1.
    server.dropIncoming(TunnelingRequest, 1);
    send(GroupWrite);
    EXPECT_EQ(sequencesOf(server.received(TunnelingRequest)), (std::vector<unsigned char>{0, 0}));
    EXPECT_EQ(tunnel->getSequenceCounter(), 1);
    EXPECT_TRUE(tunnel->isConnected());
}

TEST_F(TunnelingConnectorTest, UnacknowledgedDataRequestEndsTheConnectionAndTheNextSendReconnects)
{
    open();
    // With every request ignored the send gives up after three sendings, throws
    // NoResponseLocalDeviceException and disconnects.
    server.dropIncoming(TunnelingRequest, -1);
    EXPECT_THROW(send(GroupWrite), NoResponseLocalDeviceException);
    EXPECT_EQ(server.received(TunnelingRequest).size(), 3u);
    EXPECT_FALSE(tunnel->isConnected());
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4})) << ::testing::PrintToString(probe->events());
    // Sent before the events, but the server may take it in after them.
    EXPECT_TRUE(server.waitForReceived(DisconnectRequest, 1));
    EXPECT_EQ(server.received(DisconnectRequest).size(), 1u);

    // Count 0 stops the dropping, so the next send can succeed.
    server.dropIncoming(TunnelingRequest, 0);
    probe->clear();
    server.clearJournal();
    // A send on a connector that is open but no longer connected reconnects first, and the new
    // connection starts its counter again at 0.
    send(GroupWrite);
    EXPECT_TRUE(tunnel->isConnected());
    EXPECT_TRUE(probe->waitForEvents({1, 2}));
    EXPECT_EQ(server.received(ConnectRequest).size(), 1u);
    EXPECT_EQ(sequencesOf(server.received(TunnelingRequest)), (std::vector<unsigned char>{0}));
}

// Every error status in the acknowledge refuses the request: thrown as the status's exception when
// the server refused the only sending, as a RefusedRepetitionException around it when the first
// sending's acknowledge was lost. Status 0x27 (the server cannot reach its KNX subnet) leaves the
// tunnel standing, with the sequence counter taken on as the server did; every other ends it.
TEST_F(TunnelingConnectorTest, AcknowledgeStatusDecidesTheSend)
{
    struct Case
    {
        unsigned char status;
        int code;  // of the status's exception
        // Whether the status ends the tunnel; only 0x27 keeps it.
        bool tunnelStays;
    };
    for (const Case& c : {Case{0x27, 0x1015, true}, Case{0x29, 0x1012, false}, Case{0x26, 0x1014, false},
                          Case{0x2A, 0x2A, false}}) {
        for (const bool firstAcknowledgeLost : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "status " << int(c.status)
                                              << (firstAcknowledgeLost ? ", repetition refused" : ""));
            open();
            server.clearJournal();
            // A first, acknowledged send moves the counter to 1, so the refused request carries 1
            // and the journal reads {0, 1}, or {0, 1, 1} when its first sending is ignored and
            // repeated.
            server.setDataAckStatus(0);
            send(GroupWrite);
            server.setDataAckStatus(c.status);
            if (firstAcknowledgeLost)
                server.dropIncoming(TunnelingRequest, 1);
            try {
                send(GroupWrite);
                ADD_FAILURE() << "sent";
            } catch (const RefusedRepetitionException& e) {
                EXPECT_TRUE(firstAcknowledgeLost);
                EXPECT_EQ(e.code(), 0x101A);
                EXPECT_NE(e.nested(), nullptr);
                if (e.nested()) {
                    EXPECT_EQ(e.nested()->code(), c.code);
                    // The wrapping exception takes its message from the nested one, so the log
                    // line tells the status the server gave.
                    EXPECT_EQ(e.message(), e.nested()->displayText());
                }
            } catch (const KnxNetIpException& e) {
                EXPECT_FALSE(firstAcknowledgeLost);
                EXPECT_EQ(e.code(), c.code);
            }
            EXPECT_EQ(sequencesOf(server.received(TunnelingRequest)),
                      firstAcknowledgeLost ? (std::vector<unsigned char>{0, 1, 1}) : (std::vector<unsigned char>{0, 1}));
            EXPECT_EQ(tunnel->isConnected(), c.tunnelStays);
            if (c.tunnelStays) {
                // After a refused send that keeps the tunnel, the refused request's counter counts
                // as used, as the server took it in, so the next request carries 2.
                EXPECT_EQ(tunnel->getSequenceCounter(), 2);
                server.setDataAckStatus(0);
                send(GroupWrite);
                EXPECT_EQ(server.received(TunnelingRequest).back().bytes.at(8), 2);
            }
            tunnel->close();
        }
    }
}

TEST_F(TunnelingConnectorTest, ReceivedRequestsFollowTheSequenceRules)
{
    open();
    const Bytes second{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x00, 0x0A, 0x01, 0x00, 0x81};
    server.sendTunnelingRequest(0, GroupInd);        // expected: acknowledged, delivered
    // A repeat of the last received counter is acknowledged again so the server stops repeating
    // it, but is not delivered twice.
    server.sendTunnelingRequest(0, GroupInd);        // repeat: acknowledged again, not delivered
    // Counter 2 while 1 is expected is ahead: neither acknowledged nor delivered.
    server.sendTunnelingRequest(2, second);          // ahead: dropped
    // Channel 0x55 is not this tunnel's, so the datagram is dropped without an acknowledge.
    server.sendTunnelingRequest(1, second, 0x55);    // foreign channel: dropped
    server.sendTunnelingRequest(1, second);          // expected
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, 3));
    ASSERT_TRUE(probe->waitForTelegrams(2));
    const auto acks = server.received(TunnelingAck);
    ASSERT_EQ(acks.size(), 3u);
    // An acknowledge echoes channel 7 and the request's counter with status 0.
    EXPECT_EQ(toHex(acks[0].bytes), "06100421000a04070000");
    EXPECT_EQ(sequencesOf(acks), (std::vector<unsigned char>{0, 0, 1}));
    EXPECT_EQ(probe->telegrams(), (std::vector<Bytes>{GroupInd, second}));
}

// A well-formed request whose cEMI is not: acknowledged (the sequence stays in step), logged, but
// not passed up as a telegram.
TEST_F(TunnelingConnectorTest, MalformedCemiIsAcknowledgedButNotDelivered)
{
    LogCapture lines("vormek.access.KnxNetIpConnector");
    open();
    const std::vector<std::pair<const char*, Bytes>> malformed = {
        {"length byte 0 with data behind", {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x00, 0x0A, 0x00, 0x00, 0x81, 0x01}},
        {"additional info beyond the end", {0x29, 0x09, 0xBC, 0xE0}},
        {"only a message code", {0x29}},
    };
    // Each malformed cEMI takes the next counter; only if every one is acknowledged and the
    // counter moves on is GroupInd with counter 3 accepted.
    unsigned char sequence = 0;
    for (const auto& [name, cemi] : malformed)
        server.sendTunnelingRequest(sequence++, cemi);
    server.sendTunnelingRequest(sequence, GroupInd);
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, malformed.size() + 1));
    ASSERT_TRUE(probe->waitForTelegrams(1));
    EXPECT_EQ(sequencesOf(server.received(TunnelingAck)), (std::vector<unsigned char>{0, 1, 2, 3}));
    EXPECT_EQ(probe->telegrams(), (std::vector<Bytes>{GroupInd}));
    // One log line per malformed cEMI, so none is dropped silently.
    EXPECT_EQ(lines.count("Dropped malformed cEMI"), 3);
}

TEST_F(TunnelingConnectorTest, ReceiveCounterWrapsAndKnowsARepeatOf255)
{
    open();
    // One at a time, as a server waits for each acknowledge.
    std::vector<unsigned char> sequences;
    for (int i = 0; i < 256; ++i)
        sequences.push_back(static_cast<unsigned char>(i));
    // A second 255 after the wrap is a repeat of the last one received while 0 is expected; it
    // must be acknowledged but not delivered, and the 0 after it is fresh.
    sequences.push_back(255);
    sequences.push_back(0);
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        server.sendTunnelingRequest(sequences[i], GroupInd);
        ASSERT_TRUE(server.waitForReceived(TunnelingAck, i + 1)) << i;
    }
    // 256 fresh telegrams plus the 0 after the wrap make 257; the repeated 255 is not among them.
    ASSERT_TRUE(probe->waitForTelegrams(257));
    const auto acks = server.received(TunnelingAck);
    EXPECT_EQ(acks[256].bytes.at(8), 255);
    EXPECT_EQ(acks[257].bytes.at(8), 0);
    EXPECT_EQ(probe->telegrams().size(), 257u);
}

TEST_F(TunnelingConnectorTest, RepeatedCorruptedAndReorderedDatagramsAreSortedOut)
{
    open();
    const Bytes second{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x00, 0x0A, 0x01, 0x00, 0x81};
    // Every outgoing datagram goes out twice; the copy is a repeat, acknowledged again, hence two
    // acknowledges for one delivery.
    server.setRepeatOutgoing(true);
    server.sendTunnelingRequest(0, GroupInd);
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, 2));
    server.setRepeatOutgoing(false);

    server.corruptNextOutgoing();
    // A corrupted header is ignored entirely, so counter 1 is still expected.
    server.sendTunnelingRequest(1, second);  // header length 7: ignored, not acknowledged
    server.reorderNextOutgoing();
    server.sendTunnelingRequest(1, second);  // held back
    // Reordering lets counter 2 arrive before the held-back 1; 2 is ahead and dropped, then 1 is
    // taken, giving the third acknowledge.
    server.sendTunnelingRequest(2, GroupInd);  // arrives first: ahead, dropped
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, 3));
    // Now that 1 is taken, the repeated 2 is the expected counter and is delivered.
    server.sendTunnelingRequest(2, GroupInd);  // the server repeats what was not acknowledged
    ASSERT_TRUE(server.waitForReceived(TunnelingAck, 4));
    ASSERT_TRUE(probe->waitForTelegrams(3));
    EXPECT_EQ(sequencesOf(server.received(TunnelingAck)), (std::vector<unsigned char>{0, 0, 1, 2}));
    EXPECT_EQ(probe->telegrams(), (std::vector<Bytes>{GroupInd, second, GroupInd}));
}

TEST_F(TunnelingConnectorTest, ServerDisconnectIsHonouredOnlyForTheOwnChannel)
{
    open();
    // A disconnect for channel 0x33 is answered for that channel with a non-zero status and leaves
    // this tunnel connected.
    server.sendDisconnectRequest(0x33);
    ASSERT_TRUE(server.waitForReceived(DisconnectResponse, 1));
    EXPECT_EQ(toHex(server.received(DisconnectResponse)[0].bytes), "0610020a00083321");
    EXPECT_TRUE(tunnel->isConnected());

    // The default disconnect names channel 7: answered with status 0, the connection ends but the
    // connector stays open.
    server.sendDisconnectRequest();
    ASSERT_TRUE(server.waitForReceived(DisconnectResponse, 2));
    EXPECT_EQ(toHex(server.received(DisconnectResponse)[1].bytes), "0610020a00080700");
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
    EXPECT_FALSE(tunnel->isConnected());
    EXPECT_TRUE(tunnel->isOpen());

    probe->clear();
    server.clearJournal();
    send(GroupWrite);
    EXPECT_TRUE(probe->waitForEvents({1, 2}));
    EXPECT_EQ(server.received(ConnectRequest).size(), 1u);
    EXPECT_EQ(server.received(TunnelingRequest).size(), 1u);
    // The test server hands out channel 8 on the second connect, showing the reconnect took a
    // fresh channel.
    EXPECT_EQ(tunnel->getChannelId(), 8);
}

TEST_F(TunnelingConnectorTest, DatagramsFromOtherEndpointsAndUnsolicitedConnectResponsesAreIgnored)
{
    open();
    const Poco::Net::SocketAddress client = server.clientAddress();
    Poco::Net::DatagramSocket stranger;
    stranger.bind(Poco::Net::SocketAddress(KnxNetIpTestServer::Host, 0), false);
    // A disconnect from an endpoint other than the server's must be ignored and never answered.
    const Bytes disconnect = KnxNetIpTestServer::frame(0x0209, {0x07, 0x00, 0x08, 0x01, 127, 0, 0, 1, 0, 1});
    stranger.sendTo(disconnect.data(), static_cast<int>(disconnect.size()), client);
    // An unsolicited connect response for channel 0x63 must not replace the channel or tunnel
    // address.
    const Bytes takeover = KnxNetIpTestServer::frame(
        0x0206, {0x63, 0x00, 0x08, 0x01, 127, 0, 0, 1, 0, 1, 0x04, 0x04, 0x22, 0x22});
    server.sendRaw(takeover);
    // Delivered with counter 0, this shows the receive path went on and the ignored datagrams did
    // not move the counter.
    server.sendTunnelingRequest(0, GroupInd);
    ASSERT_TRUE(probe->waitForTelegrams(1));

    EXPECT_TRUE(tunnel->isConnected());
    EXPECT_EQ(tunnel->getChannelId(), 7);
    EXPECT_EQ(tunnel->getTunnelIndividualAddress(), 0x11F1);
    EXPECT_TRUE(server.received(DisconnectResponse).empty());
    EXPECT_FALSE(stranger.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ));
}

TEST_F(TunnelingConnectorTest, HeartbeatAnswerReportsTheBusState)
{
    struct Case
    {
        unsigned char status;
        unsigned long event;
    };
    // Connection-state status 0 must raise probe event 6, and 0x27 event 7; the connection stays
    // in both cases.
    for (const Case& c : {Case{0x00, 6}, Case{0x27, 7}}) {
        server.clearJournal();
        server.setConnectionStateStatus(c.status);
        TunnelingConnector connector;
        configure(connector);
        connector.setCoreVersion(1);  // first heartbeat right after the connect
        KnxNetIpConnectorProbe watch(connector);
        openOn(connector, 1);
        EXPECT_TRUE(watch.waitForEvents({c.event}));
        const auto states = server.received(ConnectionStateRequest);
        ASSERT_EQ(states.size(), 1u);
        const unsigned short port = server.clientAddress().port();
        // The heartbeat carries the connector's channel and the client's control endpoint with the
        // port the server saw.
        EXPECT_EQ(toHex(states[0].bytes), "0610020700100" + std::to_string(connector.getChannelId()) + "000801" "7f000001" +
                                              toHex({static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)}))
            << int(c.status);
        EXPECT_TRUE(connector.isConnected());
        connector.close();
    }
}

TEST_F(TunnelingConnectorTest, UnansweredHeartbeatEndsTheConnection)
{
    auto timings = shortTimings();
    // An interval of 0 with a 50 ms tick sends heartbeats at once and often; with all of them
    // dropped, at least three go out before the connection is given up and a disconnect request is
    // sent.
    timings.heartbeatIntervalMs = 0;
    timings.heartbeatTickMs = 50;
    tunnel->setTimings(timings);
    server.dropIncoming(ConnectionStateRequest, -1);
    open();
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
    EXPECT_TRUE(server.waitForReceived(DisconnectRequest, 1));
    EXPECT_GE(server.received(ConnectionStateRequest).size(), 3u);
    EXPECT_FALSE(tunnel->isConnected());
}

TEST_F(TunnelingConnectorTest, NatModeAnnouncesRouteBackEndpoints)
{
    // The last argument turns on NAT mode.
    tunnel->openConnection(KnxNetIpTestServer::Host, KnxNetIpTestServer::Host, server.udpPort(), 1, true);
    // In NAT mode both HPAIs are route-back endpoints with zero address and port, so the server
    // answers to wherever the datagram came from.
    EXPECT_EQ(toHex(server.received(ConnectRequest).at(0).bytes), "06100205001a08010000000000000801000000000000" "04040200");
    tunnel->close();
    const auto disconnects = server.received(DisconnectRequest);
    ASSERT_EQ(disconnects.size(), 1u);
    // The disconnect request's HPAI is zeroed the same way.
    EXPECT_EQ(toHex(disconnects[0].bytes), "06100209001007000801000000000000");
}

TEST_F(TunnelingConnectorTest, DatagramOfThreeHundredBytesIsTakenWhole)
{
    open();
    // An L_Data.ind with 26 bytes of additional info and an NPDU of 254 bytes: 290 bytes of cEMI.
    Bytes cemi{0x29, 26};
    // Two header bytes, 26 of additional info, 8 of frame fields and 254 of NPDU give 290 bytes of
    // cEMI.
    cemi.insert(cemi.end(), 26, 0x5A);
    cemi.insert(cemi.end(), {0xBC, 0x60, 0x11, 0x05, 0x00, 0x01, 254, 0x00});
    cemi.insert(cemi.end(), 254, 0x5A);
    ASSERT_EQ(cemi.size(), 290u);
    server.sendTunnelingRequest(0, cemi);  // 6 + 4 + 290 = 300 bytes
    ASSERT_TRUE(probe->waitForTelegrams(1));
    EXPECT_EQ(probe->telegrams()[0], cemi);
}

// The longest frame of a tunnel (an extended L_Data with 255 bytes of additional info and 255 after
// its TPCI) comes whole; a longer datagram is dropped with a warning that says so, and the tunnel
// goes on.
TEST_F(TunnelingConnectorTest, LongestFrameIsTakenWholeALongerDatagramIsToldAsTooLong)
{
    LogCapture log("vormek.access.KnxNetIpSocketLayer", Poco::Message::PRIO_WARNING);
    open();
    const Bytes longest = talvo::test::ipbytes::longestLData();
    server.sendTunnelingRequest(0, longest);
    ASSERT_TRUE(probe->waitForTelegrams(1));
    EXPECT_EQ(probe->telegrams()[0], longest);

    Bytes tooLong = longest;
    tooLong.push_back(0x55);
    // One byte past the 530-byte limit named in the warning: dropped unacknowledged, so counter 1
    // is still expected by the GroupInd that follows.
    server.sendTunnelingRequest(1, tooLong);  // 531 bytes
    server.sendTunnelingRequest(1, GroupInd);
    ASSERT_TRUE(probe->waitForTelegrams(2));
    EXPECT_EQ(probe->telegrams()[1], GroupInd);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Dropped a KNXnet/IP datagram of the server longer than 530 bytes"});
    EXPECT_TRUE(tunnel->isConnected());
}

TEST_F(TunnelingConnectorTest, FrameDumpsInTheDebugLogHideAuthorizeKeys)
{
    LogCapture log("vormek.access.KnxNetIpSocketLayer", Poco::Message::PRIO_DEBUG);
    open();
    // A_Authorize_Request with the key 11 22 33 44, sent and received in a TUNNELLING_REQUEST.
    const Bytes authorize{0x11, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x05, 0x06, 0x43, 0xD1, 0x00, 0x11, 0x22, 0x33, 0x44};
    send(authorize);
    Bytes indication = authorize;
    indication[0] = 0x29;
    server.sendTunnelingRequest(0, indication);
    ASSERT_TRUE(probe->waitForTelegrams(1));
    // The four key bytes after the A_Authorize header are masked in both dumps, the sent and the
    // received one; the wait is for two such lines.
    ASSERT_TRUE(log.waitFor("43 D1 00 ** ** ** **", 2));
    EXPECT_EQ(log.count("KNXNet/IP tx: 06 10 04 20 00 1A 04 07 00 00 11 00 B0 60 00 00 11 05 06 43 D1 00 ** ** ** **"), 1);
    EXPECT_EQ(log.count("KNXNet/IP rx: 06 10 04 20 00 1A 04 07 00 00 29 00 B0 60 00 00 11 05 06 43 D1 00 ** ** ** **"), 1);
    // The key appears in no captured line.
    EXPECT_EQ(log.count("11 22 33 44"), 0);
    // The dumps are debug lines only.
    for (const CapturedLine& line : log.lines()) {
        // Lines starting "KNXNet/IP " are the frame dumps, and each must be logged at debug
        // priority only.
        if (line.text.find("KNXNet/IP ") == 0) {
            EXPECT_EQ(line.priority, Poco::Message::PRIO_DEBUG) << line.text;
        }
    }
}
