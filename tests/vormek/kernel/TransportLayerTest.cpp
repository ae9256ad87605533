#include "KernelTestSupport.h"

#include "support/PortProbes.h"
#include "kernel/ConfirmTelegrams.h"
#include "kernel/KernelException.h"
#include "kernel/tl/TransportLayer.h"

#include <gtest/gtest.h>

#include <map>

using namespace talvo::test::kernel;
using vormek::kernel::ProtocolStack;
using vormek::kernel::TransportLayer;
using vormek::kernel::TransportLayerConnection;
namespace knx = vormek::knx;

namespace {

constexpr long AckMs = TransportLayerConnection::AckTimeoutMs;
constexpr long ConnectionMs = TransportLayerConnection::ConnectionTimeoutMs;

// A transport layer over a recording bus layer in a stack whose worker does not run: the test
// dispatches every packet itself, so each step has finished when the call returns.
struct Harness
{
    ManualTimers timers;
    std::shared_ptr<ProtocolStack> stack = std::make_shared<ProtocolStack>();
    std::shared_ptr<BusLayer> bus = std::make_shared<BusLayer>();
    // This side's individual address as the port tells it (0: unknown).
    unsigned short ownAddress = 0;
    std::shared_ptr<TransportLayer> transport =
        std::make_shared<TransportLayer>(timers.factory(), [this] { return ownAddress; });
    vormek::connector::ScopedQueueConnectorRxQueue published{*stack};

    Harness()
    {
        stack->addLayer(bus);
        stack->addLayer(transport);
    }

    ProtocolPacket::Ptr dispatch(const Bytes& bytes, int direction)
    {
        auto packet = protocolPacket(bytes, direction);
        stack->dispatch(packet);
        return packet;
    }
    ProtocolPacket::Ptr down(const Bytes& bytes) { return dispatch(bytes, ProtocolPacket::Down); }
    ProtocolPacket::Ptr up(const Bytes& bytes) { return dispatch(bytes, ProtocolPacket::Up); }
    // The time-out as its timer posts it (a connection without the timer ignores it).
    ProtocolPacket::Ptr timer(unsigned char event)
    {
        timers.expire(event == TransportLayerConnection::ConnectionTimeoutEvent ? ConnectionMs : AckMs);
        auto packet = TransportLayerConnection::makeTimerEvent(Device, event);
        stack->dispatch(packet);
        return packet;
    }

    TransportLayerConnection::Ptr connection() const { return transport->getConnection(Device); }
    unsigned char sendSequence() const { return connection() ? connection()->getSendSequence() : 0; }
    unsigned char receiveSequence() const { return connection() ? connection()->getReceiveSequence() : 0; }

    void clear()
    {
        bus->takeSent();
        drain(published);
    }

    // Drives a new connection into the state; an open one has carried an acknowledged data
    // telegram. `answered`: the device has sent data on it; `repeated`: the data telegram was
    // repeated three times (in OPEN_IDLE: and then acknowledged). `partnerOpened`: an open
    // connection was opened by the device's T_Connect (ACCEPT; only the layer above can reach a
    // connection that does not exist yet), and has carried nothing before.
    void reach(TransportLayerConnection::State state, bool answered, bool repeated, bool partnerOpened = false)
    {
        using S = TransportLayerConnection;
        if (state == S::Closed)
            return;
        if (partnerOpened && state != S::Connecting) {
            down(telegram(0x29, knx::T_Connect));
            if (answered)
                up(telegram(0x29, knx::T_Data_Connected, receiveSequence()));
            if (state == S::OpenWait)
                down(telegram(0x11, knx::T_Data_Connected));
            return;
        }
        down(telegram(0x11, knx::T_Connect));
        if (state == S::Connecting)
            return;
        up(telegram(0x2E, knx::T_Connect));
        down(telegram(0x11, knx::T_Data_Connected));
        up(telegram(0x29, knx::T_ACK, sendSequence()));
        if (answered)
            up(telegram(0x29, knx::T_Data_Connected, receiveSequence()));
        if (state == S::OpenIdle && !repeated)
            return;
        down(telegram(0x11, knx::T_Data_Connected));
        if (repeated)
            for (int i = 0; i < 3; ++i)
                timer(TransportLayerConnection::AckTimeoutEvent);
        if (state == S::OpenIdle)
            up(telegram(0x29, knx::T_ACK, sendSequence()));
    }
};

struct Effect
{
    std::vector<std::string> sent;
    std::vector<std::string> published;
    int error;
};

// What each action does besides letting the packet go on (when it sets no error).
const std::map<std::string, Effect> Actions = {
    {"IGN", {{}, {}, 0x3003}},
    {"REJ", {{}, {}, 0x3005}},
    {"NOT_CONNECTED", {{}, {}, 0x3004}},
    {"NOP", {{}, {}, 0}},
    {"CONNECT_OUT", {{}, {}, 0}},
    {"ACCEPT", {{}, {}, 0}},
    {"DATA_IN", {{"req T_ACK"}, {}, 0}},
    {"REPEATED_IN", {{"req T_ACK"}, {}, 0x3001}},
    {"BAD_SEQ_IN", {{"req T_NAK"}, {}, 0x3002}},
    {"DATA_OUT", {{}, {}, 0}},
    {"ACKED", {{}, {"con T_Data_Connected"}, 0x3003}},
    {"REPEAT", {{"req T_Data_Connected"}, {}, 0}},
    {"DISCONNECT", {{"req T_Disconnect"}, {"ind T_Disconnect"}, 0x3004}},
    {"DISCONNECT_FAILED", {{"req T_Disconnect"}, {"ind T_Disconnect!"}, 0x300A}},
    {"DISCONNECT_IDLE", {{"req T_Disconnect"}, {"con T_Disconnect"}, 0x3004}},
    {"PEER_DISCONNECTED", {{}, {"ind T_Disconnect"}, 0x3003}},
    {"CONNECT_FAILED", {{}, {"ind T_Disconnect!"}, 0x3003}},
    {"DISCONNECT_OUT", {{}, {"con T_Disconnect"}, 0}},
    {"DISCONNECT_CLOSED", {{}, {"con T_Disconnect"}, 0x3003}},
};

struct Row
{
    const char* event;
    bool answered;
    bool repeated;
    // The packet of the event for the connection's current send and receive sequence numbers.
    std::function<ProtocolPacket::Ptr(Harness&, int direction)> make;
    // "ACTION State" for CLOSED, OPEN_IDLE, OPEN_WAIT, CONNECTING.
    const char* cells[4];
    // The open connection was opened by the device (see Harness::reach).
    bool partnerOpened = false;
};

ProtocolPacket::Ptr send(Harness& h, const Bytes& bytes, int direction) { return h.dispatch(bytes, direction); }

auto ind(knx::TpduType tpdu, int sequenceStep = 0, bool fromSend = false)
{
    return [=](Harness& h, int direction) {
        const unsigned char base = fromSend ? h.sendSequence() : h.receiveSequence();
        return send(h, telegram(0x29, tpdu, static_cast<unsigned char>((base + sequenceStep) & 0x0F)), direction);
    };
}
auto req(knx::TpduType tpdu)
{
    return [=](Harness& h, int direction) { return send(h, telegram(0x11, tpdu), direction); };
}
auto con(knx::TpduType tpdu, bool negative = false)
{
    return [=](Harness& h, int direction) { return send(h, telegram(0x2E, tpdu, 0, negative), direction); };
}
auto timeout(unsigned char event)
{
    return [=](Harness& h, int) { return h.timer(event); };
}

const std::vector<Row> Table = {
    {"E0", false, false, ind(knx::T_Connect), {"ACCEPT OpenIdle", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E2", false, false, ind(knx::T_Disconnect),
     {"IGN Closed", "PEER_DISCONNECTED Closed", "PEER_DISCONNECTED Closed", "PEER_DISCONNECTED Closed"}},
    // While connecting, nothing of the partner but its T_Disconnect can be meant for the connection.
    {"E4", false, false, ind(knx::T_Data_Connected), {"IGN Closed", "DATA_IN OpenIdle", "DATA_IN OpenWait", "IGN Connecting"}},
    {"E5", true, false, ind(knx::T_Data_Connected, 15),
     {"IGN Closed", "REPEATED_IN OpenIdle", "REPEATED_IN OpenWait", "IGN Connecting"}},
    {"E6", true, false, ind(knx::T_Data_Connected, 3),
     {"IGN Closed", "BAD_SEQ_IN OpenIdle", "BAD_SEQ_IN OpenWait", "IGN Connecting"}},
    {"E8", false, false, ind(knx::T_ACK, 0, true), {"IGN Closed", "IGN OpenIdle", "ACKED OpenIdle", "IGN Connecting"}},
    {"E9", false, false, ind(knx::T_ACK, 1, true), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E11", false, false, ind(knx::T_NAK, 1, true), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E12", false, false, ind(knx::T_NAK, 0, true), {"IGN Closed", "DISCONNECT Closed", "REPEAT OpenWait", "IGN Connecting"}},
    {"E13", false, true, ind(knx::T_NAK, 0, true),
     {"IGN Closed", "DISCONNECT Closed", "DISCONNECT Closed", "IGN Connecting"}},
    {"E15", false, false, req(knx::T_Data_Connected), {"NOT_CONNECTED Closed", "DATA_OUT OpenWait", "REJ OpenWait", "REJ Connecting"}},
    {"E16", false, false, timeout(TransportLayerConnection::ConnectionTimeoutEvent),
     {"IGN Closed", "DISCONNECT_IDLE Closed", "DISCONNECT_IDLE Closed", "DISCONNECT_IDLE Closed"}},
    {"E17", false, false, timeout(TransportLayerConnection::AckTimeoutEvent),
     {"IGN Closed", "IGN OpenIdle", "REPEAT OpenWait", "IGN Connecting"}},
    {"E18", true, true, timeout(TransportLayerConnection::AckTimeoutEvent),
     {"IGN Closed", "IGN OpenIdle", "DISCONNECT Closed", "IGN Connecting"}},
    {"E19", false, true, timeout(TransportLayerConnection::AckTimeoutEvent),
     {"IGN Closed", "IGN OpenIdle", "DISCONNECT_FAILED Closed", "IGN Connecting"}},
    {"E20", false, false, con(knx::T_Connect), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "NOP OpenIdle"}},
    {"E21", false, false, con(knx::T_Connect, true), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "CONNECT_FAILED Closed"}},
    {"E22", false, false, con(knx::T_Disconnect), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E23", false, false, con(knx::T_Data_Connected), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E24", false, false, con(knx::T_ACK), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E25", false, false, con(knx::T_NAK), {"IGN Closed", "IGN OpenIdle", "IGN OpenWait", "IGN Connecting"}},
    {"E26", false, false, req(knx::T_Connect),
     {"CONNECT_OUT Connecting", "DISCONNECT Closed", "DISCONNECT Closed", "DISCONNECT Closed"}},
    {"E27", false, false, req(knx::T_Disconnect),
     {"DISCONNECT_CLOSED Closed", "DISCONNECT_OUT Closed", "DISCONNECT_OUT Closed", "DISCONNECT_OUT Closed"}},
    // A connection that the device opened has nothing of an earlier one: it takes the device's
    // data from the start, also before any of its own was acknowledged.
    {"E4", false, false, ind(knx::T_Data_Connected), {"IGN Closed", "DATA_IN OpenIdle", "DATA_IN OpenWait", "IGN Connecting"},
     true},
    {"E5", false, false, ind(knx::T_Data_Connected, 15),
     {"IGN Closed", "REPEATED_IN OpenIdle", "REPEATED_IN OpenWait", "IGN Connecting"}, true},
    {"E6", false, false, ind(knx::T_Data_Connected, 3),
     {"IGN Closed", "BAD_SEQ_IN OpenIdle", "BAD_SEQ_IN OpenWait", "IGN Connecting"}, true},
    {"E2", false, false, ind(knx::T_Disconnect),
     {"IGN Closed", "PEER_DISCONNECTED Closed", "PEER_DISCONNECTED Closed", "PEER_DISCONNECTED Closed"}, true},
};

const char* const StateNames[] = {"Closed", "OpenIdle", "OpenWait", "Connecting"};

}  // namespace

// Every event in every state: the packet's error, what went to the bus, what was published and
// the state afterwards (a connection that ends CLOSED is gone). In CLOSED only the layer above
// can reach a connection, so there every event is sent down; elsewhere indications and
// confirmations come up from the bus, requests and time-outs go down.
TEST(TransportLayerTable, EveryEventInEveryState)
{
    for (const Row& row : Table) {
        for (int state = 0; state < 4; ++state) {
            SCOPED_TRACE(std::string(row.event) + (row.partnerOpened ? " (opened by the device)" : "") + " in "
                         + StateNames[state]);
            Harness h;
            h.reach(static_cast<TransportLayerConnection::State>(state), row.answered, row.repeated,
                    row.partnerOpened);
            h.clear();

            const std::string cell = row.cells[state];
            const std::string action = cell.substr(0, cell.find(' '));
            const std::string next = cell.substr(cell.find(' ') + 1);
            const bool fromBus = state != 0 && row.event != std::string("E15") && row.event != std::string("E26")
                                 && row.event != std::string("E27");
            auto packet = row.make(h, fromBus ? ProtocolPacket::Up : ProtocolPacket::Down);

            Effect expected = Actions.at(action);
            EXPECT_EQ(packet->getErrorCode(), expected.error);
            if (expected.error == 0 && !packet->isInternal()) {
                const std::string own = describe(packet->getKnxPacket()->getBuffer());
                (packet->getDirection() == ProtocolPacket::Down ? expected.sent : expected.published).push_back(own);
            }
            EXPECT_EQ(h.bus->takeSent(), expected.sent);
            EXPECT_EQ(drain(h.published), expected.published);
            if (next == "Closed") {
                EXPECT_FALSE(h.connection());
                EXPECT_FALSE(h.stack->hasConnection(Device));
            } else {
                ASSERT_TRUE(h.connection());
                EXPECT_STREQ(StateNames[h.connection()->getState()], next.c_str());
                EXPECT_TRUE(h.stack->hasConnection(Device));
            }
        }
    }
}

TEST(TransportLayer, ConnectExchangeDataAndCloseWhenIdle)
{
    Harness h;
    h.down(telegram(0x11, knx::T_Connect));
    EXPECT_TRUE(h.timers.isRunning(ConnectionMs));
    h.up(telegram(0x2E, knx::T_Connect));
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"con T_Connect"});

    // Our data is numbered from 0; its T_ACK publishes the confirmation and advances the counter.
    h.down(telegram(0x11, knx::T_Data_Connected, 9));
    auto sent = h.bus->sent();
    EXPECT_EQ(sequenceOf(sent.back()), 0);
    EXPECT_TRUE(h.timers.isRunning(AckMs));
    h.up(telegram(0x29, knx::T_ACK, 0));
    EXPECT_FALSE(h.timers.isRunning(AckMs));
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"con T_Data_Connected"});
    EXPECT_EQ(h.connection()->getSendSequence(), 1);

    // The device's data is acknowledged with its number and published; a repetition only acknowledged.
    h.clear();
    h.up(telegram(0x29, knx::T_Data_Connected, 0));
    h.up(telegram(0x29, knx::T_Data_Connected, 0));
    sent = h.bus->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(describe(sent[0]), "req T_ACK");
    EXPECT_EQ(sequenceOf(sent[0]), 0);
    EXPECT_EQ(sequenceOf(sent[1]), 0);
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Data_Connected"});

    // Idle: the connection time-out closes it from this side, which its waiters see as the
    // confirmation of that T_Disconnect.
    h.clear();
    h.timer(TransportLayerConnection::ConnectionTimeoutEvent);
    EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_Disconnect"});
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"con T_Disconnect"});
    EXPECT_FALSE(h.connection());
}

TEST(TransportLayer, SequenceNumbersWrap)
{
    Harness h;
    h.down(telegram(0x11, knx::T_Connect));
    h.up(telegram(0x2E, knx::T_Connect));
    for (int i = 0; i < 16; ++i) {
        h.down(telegram(0x11, knx::T_Data_Connected));
        EXPECT_EQ(sequenceOf(h.bus->sent().back()), i);
        h.up(telegram(0x29, knx::T_ACK, static_cast<unsigned char>(i)));
        h.up(telegram(0x29, knx::T_Data_Connected, static_cast<unsigned char>(i)));
    }
    EXPECT_EQ(h.connection()->getSendSequence(), 0);
    EXPECT_EQ(h.connection()->getReceiveSequence(), 0);

    // The receive counter back at 0 takes 15 as the previous number: acknowledged, not published.
    h.clear();
    auto repeated = h.up(telegram(0x29, knx::T_Data_Connected, 15));
    EXPECT_EQ(repeated->getErrorCode(), 0x3001);
    EXPECT_EQ(h.bus->sent().size(), 1u);
    EXPECT_EQ(sequenceOf(h.bus->sent().back()), 15);
    EXPECT_TRUE(drain(h.published).empty());
}

// KNX connections carry no identity: after a connection was given up, the partner's T_ACK of its
// data and its answer may still come while the next connection to it begins. A connection takes
// from its partner no T_ACK or T_NAK before it sent data, no data before the partner acknowledged
// some of its own, and no number but the expected one before it took data; it answers none of them
// (the partner would end the new connection). Nor does a T_Disconnect, which may have crossed the
// T_Connect, end it while its first data waits for the T_ACK. What it takes in its own order is
// unchanged.
TEST(TransportLayer, ANewConnectionTakesNothingLeftOverFromAnEarlierOne)
{
    struct Case
    {
        const char* stage;
        std::function<void(Harness&)> reach;
        std::vector<std::pair<const char*, Bytes>> leftOver;
    };
    const auto connecting = [](Harness& h) { h.down(telegram(0x11, knx::T_Connect)); };
    const auto connected = [&](Harness& h) {
        connecting(h);
        h.up(telegram(0x2E, knx::T_Connect));
    };
    const auto dataOut = [&](Harness& h) {
        connected(h);
        h.down(telegram(0x11, knx::T_Data_Connected));
    };
    const auto acknowledged = [&](Harness& h) {
        dataOut(h);
        h.up(telegram(0x29, knx::T_ACK, 0));
    };
    const std::pair<const char*, Bytes> ack0{"T_ACK 0", telegram(0x29, knx::T_ACK, 0)};
    const std::pair<const char*, Bytes> nak0{"T_NAK 0", telegram(0x29, knx::T_NAK, 0)};
    const std::pair<const char*, Bytes> data0{"data 0", telegram(0x29, knx::T_Data_Connected, 0)};
    const std::pair<const char*, Bytes> data15{"data 15", telegram(0x29, knx::T_Data_Connected, 15)};
    const std::pair<const char*, Bytes> data3{"data 3", telegram(0x29, knx::T_Data_Connected, 3)};
    const std::pair<const char*, Bytes> disconnect{"T_Disconnect", telegram(0x29, knx::T_Disconnect)};
    const std::vector<Case> cases = {
        {"connecting", connecting, {ack0, nak0, data0, data15, data3}},
        {"connected, nothing sent", connected, {ack0, nak0, data0, data15, data3}},
        {"data not yet acknowledged", dataOut, {data0, data15, data3, disconnect}},
        {"data acknowledged, none taken", acknowledged, {data15, data3}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, bytes] : c.leftOver) {
            SCOPED_TRACE(std::string(c.stage) + ": " + name);
            Harness h;
            c.reach(h);
            const auto state = h.connection()->getState();
            h.clear();
            EXPECT_EQ(h.up(bytes)->getErrorCode(), 0x3003);
            EXPECT_TRUE(h.bus->sent().empty());
            EXPECT_TRUE(drain(h.published).empty());
            ASSERT_TRUE(h.connection());
            EXPECT_EQ(h.connection()->getState(), state);
        }
    }

    // Its own partner's telegrams in their order: T_ACK of the data, then the answer.
    Harness h;
    acknowledged(h);
    EXPECT_EQ(drain(h.published), (std::vector<std::string>{"con T_Connect", "con T_Data_Connected"}));
    h.clear();
    EXPECT_EQ(h.up(telegram(0x29, knx::T_Data_Connected, 0))->getErrorCode(), 0);
    EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_ACK"});
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Data_Connected"});
}

// A partner that did end the connection while its first data waited for the T_ACK says so again:
// with a second T_Disconnect, or with one after the data's repetition (a device without a
// connection answers data with T_Disconnect). Either ends the connection.
TEST(TransportLayer, APartnerThatEndedTheNewConnectionEndsItWithItsNextTDisconnect)
{
    for (const bool repeated : {false, true}) {
        SCOPED_TRACE(repeated ? "after the repetition" : "the second one");
        Harness h;
        h.down(telegram(0x11, knx::T_Connect));
        h.up(telegram(0x2E, knx::T_Connect));
        h.down(telegram(0x11, knx::T_Data_Connected));
        h.clear();
        if (repeated)
            h.timer(TransportLayerConnection::AckTimeoutEvent);
        else
            EXPECT_EQ(h.up(telegram(0x29, knx::T_Disconnect))->getErrorCode(), 0x3003);
        ASSERT_TRUE(h.connection());
        h.clear();
        h.up(telegram(0x29, knx::T_Disconnect));
        EXPECT_TRUE(h.bus->sent().empty());
        EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Disconnect"});
        EXPECT_FALSE(h.connection());
    }
}

// A connection whose first data went out, and the partner's T_Disconnect that may have crossed the
// T_Connect after it: the data's repetition is due.
void passDisconnect(Harness& h)
{
    h.down(telegram(0x11, knx::T_Connect));
    h.up(telegram(0x2E, knx::T_Connect));
    h.down(telegram(0x11, knx::T_Data_Connected));
    h.clear();
    EXPECT_EQ(h.up(telegram(0x29, knx::T_Disconnect))->getErrorCode(), 0x3003);
}

void repeatNow(Harness& h)
{
    h.stack->dispatch(TransportLayerConnection::makeTimerEvent(Device, TransportLayerConnection::RepeatNowEvent));
}

// The partner's answer with the number given (A_DeviceDescriptor_Response of the type, so that two
// can be told apart).
Bytes answer(unsigned char sequence, unsigned char type = 0)
{
    knx::cemi::L_Data frame;
    frame.decode(telegram(0x29, knx::T_Data_Connected, sequence));
    frame.setApci(0x340);
    frame.setApciData(type);
    Bytes bytes;
    frame.encode(bytes);
    return bytes;
}

// After a T_Disconnect that may have crossed the T_Connect, one T_ACK proves nothing: it may be the
// late one of an earlier connection, sent by a partner that never took this connection's data. A
// partner that took the data acknowledges the repetition too: the second T_ACK confirms it. When
// the data never counts as acknowledged, a partner that said nothing after its T_Disconnect has
// ended the connection: its end is published as the partner's. One that acknowledged after it was
// still on the connection as far as this side can tell: the end is that of data the partner never
// acknowledged (the failed form), not the partner's.
TEST(TransportLayer, AfterAPassedTDisconnectOneAckProvesNothing)
{
    enum class Then
    {
        AckedAgain,
        NothingMore,
        Silent,
    };
    for (const Then then : {Then::AckedAgain, Then::NothingMore, Then::Silent}) {
        SCOPED_TRACE(then == Then::AckedAgain    ? "the repetition acknowledged"
                     : then == Then::NothingMore ? "one T_ACK, then none"
                                                 : "nothing after the T_Disconnect");
        Harness h;
        passDisconnect(h);
        if (then != Then::Silent)
            EXPECT_EQ(h.up(telegram(0x29, knx::T_ACK, 0))->getErrorCode(), 0x3003);
        repeatNow(h);
        EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_Data_Connected"});
        EXPECT_TRUE(drain(h.published).empty());
        if (then == Then::AckedAgain) {
            h.up(telegram(0x29, knx::T_ACK, 0));
            EXPECT_EQ(drain(h.published), std::vector<std::string>{"con T_Data_Connected"});
            continue;
        }
        for (int timeout = 0; timeout < 3; ++timeout)
            h.timer(TransportLayerConnection::AckTimeoutEvent);
        EXPECT_EQ(h.bus->takeSent(),
                  (std::vector<std::string>{"req T_Data_Connected", "req T_Data_Connected", "req T_Disconnect"}));
        const auto end = h.published.receive(0);
        EXPECT_EQ(vormek::kernel::isPartnerDisconnect(end, Device), then == Then::Silent) << describe(end->getBuffer());
        EXPECT_EQ(vormek::kernel::isDisconnectFailed(end, Device), then == Then::NothingMore);
        EXPECT_TRUE(drain(h.published).empty());
        EXPECT_FALSE(h.connection());
    }
}

// The partner's answer follows its first T_ACK, before its T_ACK of the repetition makes the data
// count as acknowledged (or comes ahead of the first). It is held: neither taken nor acknowledged
// (a T_ACK now might be taken by the partner for one of an answer on a connection that is not
// this one). With the second T_ACK it is taken: acknowledged with its number and published after
// the data's confirmation, with a T_ACK that a walk on the receiving thread defers. The partner's
// own repetition of it that crossed that T_ACK is only acknowledged again.
TEST(TransportLayer, AnAnswerBetweenTheTwoAcksIsHeldAndTakenWithTheSecond)
{
    for (const bool answerFirst : {false, true}) {
        SCOPED_TRACE(answerFirst ? "the answer ahead of the first T_ACK" : "the answer after the first T_ACK");
        Harness h;
        passDisconnect(h);
        if (!answerFirst)
            h.up(telegram(0x29, knx::T_ACK, 0));
        const auto held = protocolPacket(answer(0), ProtocolPacket::Up);
        EXPECT_FALSE(h.transport->sendsOnReceive(*held));
        h.stack->dispatch(held);
        EXPECT_EQ(held->getErrorCode(), 0x3003);
        if (answerFirst)
            h.up(telegram(0x29, knx::T_ACK, 0));
        repeatNow(h);
        EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_Data_Connected"});
        EXPECT_TRUE(drain(h.published).empty());
        EXPECT_EQ(h.receiveSequence(), 0);

        const auto second = protocolPacket(telegram(0x29, knx::T_ACK, 0), ProtocolPacket::Up);
        EXPECT_TRUE(h.transport->sendsOnReceive(*second));
        h.stack->dispatch(second);
        const auto sent = h.bus->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(describe(sent[0]), "req T_ACK");
        EXPECT_EQ(sequenceOf(sent[0]), 0);
        EXPECT_EQ(drain(h.published), (std::vector<std::string>{"con T_Data_Connected", "ind T_Data_Connected"}));
        EXPECT_EQ(h.receiveSequence(), 1);

        h.clear();
        EXPECT_EQ(h.up(answer(0))->getErrorCode(), 0x3001);
        EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_ACK"});
        EXPECT_TRUE(drain(h.published).empty());
    }
}

// What may be an earlier connection's is never taken for this one's: an answer held after the
// T_Disconnect goes with the connection when the partner ends it (its T_Disconnect answers the
// repetition), without a T_ACK, and when the data never counts as acknowledged; of two answers
// with the number, the later one, which the partner sent last, is taken.
TEST(TransportLayer, AHeldAnswerIsTakenOnlyWithTheDataAcknowledged)
{
    {
        SCOPED_TRACE("the partner ends the connection");
        Harness h;
        passDisconnect(h);
        h.up(telegram(0x29, knx::T_ACK, 0));
        h.up(answer(0));
        repeatNow(h);
        h.clear();
        h.up(telegram(0x29, knx::T_Disconnect));
        EXPECT_TRUE(h.bus->sent().empty());
        EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Disconnect"});
        EXPECT_FALSE(h.connection());
    }
    {
        SCOPED_TRACE("the data never acknowledged");
        Harness h;
        passDisconnect(h);
        h.up(answer(0));
        repeatNow(h);
        for (int timeout = 0; timeout < 3; ++timeout)
            h.timer(TransportLayerConnection::AckTimeoutEvent);
        EXPECT_EQ(h.bus->takeSent(), (std::vector<std::string>{"req T_Data_Connected", "req T_Data_Connected",
                                                               "req T_Data_Connected", "req T_Disconnect"}));
        EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Disconnect!"});
        EXPECT_FALSE(h.connection());
    }
    {
        SCOPED_TRACE("two answers with the number");
        Harness h;
        passDisconnect(h);
        h.up(answer(0, 1));
        h.up(telegram(0x29, knx::T_ACK, 0));
        h.up(answer(0, 2));
        repeatNow(h);
        h.up(telegram(0x29, knx::T_ACK, 0));
        const auto confirmation = h.published.receive(0);
        EXPECT_EQ(describe(confirmation->getBuffer()), "con T_Data_Connected");
        knx::cemi::L_Data taken;
        taken.decode(h.published.receive(0)->getBuffer());
        EXPECT_EQ(taken.getApciData(), 2);
        EXPECT_TRUE(drain(h.published).empty());
    }
}

// After the port's link changed, a tunnel has another individual address: what the partner still
// sends to the earlier one (its late T_ACK, its answer) is not for this connection, however well
// its number fits; the same telegrams to this side's address are taken.
TEST(TransportLayer, AConnectionTakesOnlyWhatIsAddressedToThisSide)
{
    constexpr unsigned short Earlier = 0x0003;
    const auto to = [](Bytes bytes, unsigned short destination) {
        knx::cemi::L_Data frame;
        frame.decode(bytes);
        frame.setDestinationAddress(destination);
        bytes.clear();
        frame.encode(bytes);
        return bytes;
    };
    Harness h;
    h.ownAddress = Own;
    h.down(telegram(0x11, knx::T_Connect));
    h.up(telegram(0x2E, knx::T_Connect));
    h.down(telegram(0x11, knx::T_Data_Connected));
    h.clear();
    for (const auto tpdu : {knx::T_ACK, knx::T_NAK, knx::T_Disconnect}) {
        SCOPED_TRACE(describe(telegram(0x29, tpdu)));
        EXPECT_EQ(h.up(to(telegram(0x29, tpdu, 0), Earlier))->getErrorCode(), 0x3003);
        EXPECT_TRUE(h.bus->sent().empty());
        EXPECT_TRUE(drain(h.published).empty());
        ASSERT_TRUE(h.connection());
        EXPECT_EQ(h.connection()->getState(), TransportLayerConnection::OpenWait);
    }
    h.up(telegram(0x29, knx::T_ACK, 0));
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"con T_Data_Connected"});
    EXPECT_EQ(h.up(to(telegram(0x29, knx::T_Data_Connected, 0), Earlier))->getErrorCode(), 0x3003);
    EXPECT_TRUE(h.bus->sent().empty());
    EXPECT_EQ(h.up(telegram(0x29, knx::T_Data_Connected, 0))->getErrorCode(), 0);
    EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_ACK"});
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Data_Connected"});
}

// A data telegram that the link refused (the interface confirmed it negatively) is repeated like
// one that the partner did not acknowledge: the earlier refusal does not stop the repetition.
TEST(TransportLayer, DataTheLinkRefusedIsRepeated)
{
    Harness h;
    h.bus->setAnswer([](const Bytes& sent, vormek::kernel::ProtocolStack&) {
        if (describe(sent) == "req T_Data_Connected")
            throw vormek::access::AccessPortException("Negative L_Data.con, the telegram was not sent");
    });
    h.down(telegram(0x11, knx::T_Connect));
    h.up(telegram(0x2E, knx::T_Connect));
    h.clear();
    EXPECT_NE(h.down(telegram(0x11, knx::T_Data_Connected))->getErrorCode(), 0);
    for (int repetition = 1; repetition <= 3; ++repetition) {
        h.timer(TransportLayerConnection::AckTimeoutEvent);
        EXPECT_EQ(h.bus->sent().size(), 1u + repetition);
        EXPECT_EQ(describe(h.bus->sent().back()), "req T_Data_Connected");
    }
    h.clear();
    h.timer(TransportLayerConnection::AckTimeoutEvent);
    EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_Disconnect"});
    EXPECT_EQ(drain(h.published), std::vector<std::string>{"ind T_Disconnect!"});
    EXPECT_FALSE(h.connection());
}

// A time-out is handled on the worker some time after its timer posted it: when the connection
// restarted or stopped the timer meanwhile (its data went out, its T_ACK came), it is over.
TEST(TransportLayer, ATimeOutWhoseTimerWasRestartedMeanwhileIsOver)
{
    Harness h;
    h.reach(TransportLayerConnection::OpenIdle, false, false);
    for (const long interval : {ConnectionMs, AckMs}) {
        h.timers.expire(interval);
        // The next data restarts both timers before the posted event is handled.
        h.down(telegram(0x11, knx::T_Data_Connected));
        h.clear();
        const unsigned char event = interval == ConnectionMs ? TransportLayerConnection::ConnectionTimeoutEvent
                                                             : TransportLayerConnection::AckTimeoutEvent;
        auto stale = TransportLayerConnection::makeTimerEvent(Device, event);
        h.stack->dispatch(stale);
        EXPECT_EQ(stale->getErrorCode(), 0x3003);
        EXPECT_TRUE(h.bus->sent().empty()) << "repeated or disconnected by an old time-out";
        ASSERT_TRUE(h.connection());
        EXPECT_EQ(h.connection()->getState(), TransportLayerConnection::OpenWait);
        h.up(telegram(0x29, knx::T_ACK, h.sendSequence()));
    }
}

TEST(TransportLayer, IncomingTelegramsOfPartnersWithoutConnectionAreDropped)
{
    Harness h;
    for (auto tpdu : {knx::T_Connect, knx::T_Data_Connected, knx::T_ACK}) {
        auto packet = h.up(telegram(0x29, tpdu));
        EXPECT_EQ(packet->getErrorCode(), 0x3003);
    }
    EXPECT_TRUE(h.bus->sent().empty());
    EXPECT_EQ(h.transport->getConnectionCount(), 0u);
    // Connection-less telegrams pass untouched both ways.
    EXPECT_EQ(h.up(telegram(0x29, knx::T_Data_Individual))->getErrorCode(), 0);
    EXPECT_EQ(h.down(telegram(0x11, knx::T_Data_Individual))->getErrorCode(), 0);
    EXPECT_EQ(h.transport->getConnectionCount(), 0u);
}

TEST(TransportLayer, HundredConnectionsAtMost)
{
    talvo::test::LogCapture log("knx.kernel.TransportLayer");
    Harness h;
    for (unsigned short address = 1; address <= 100; ++address)
        ASSERT_EQ(h.down(telegram(0x11, knx::T_Connect, 0, false, address))->getErrorCode(), 0);
    auto refused = h.down(telegram(0x11, knx::T_Connect, 0, false, 101));
    EXPECT_EQ(refused->getErrorCode(), 0x3009);
    EXPECT_EQ(refused->getErrorLayer(), "Transport Layer");
    EXPECT_EQ(log.count("Internal connection limit reached, no additional connections can be created"), 1);
    EXPECT_FALSE(h.stack->hasConnection(101));

    // Stopping sends one T_Disconnect per connection and tells the waiters.
    h.clear();
    h.transport->stop();
    EXPECT_EQ(h.bus->takeSent().size(), 100u);
    EXPECT_EQ(drain(h.published).size(), 100u);
}

// A closing port announces the end of its link before the link goes: the connections end while
// it still carries their T_Disconnect, and none starts after them until the next link begins, so
// that no device is left with a connection that nothing would end.
TEST(TransportLayer, NoConnectionStartsWhileTheLinkEnds)
{
    Harness h;
    h.reach(TransportLayerConnection::OpenIdle, false, false);
    h.clear();
    h.stack->dispatch(TransportLayer::makeLinkEndEvent(true));
    EXPECT_EQ(h.bus->takeSent(), std::vector<std::string>{"req T_Disconnect"});
    for (auto tpdu : {knx::T_Connect, knx::T_Data_Connected})
        EXPECT_EQ(h.down(telegram(0x11, tpdu))->getErrorCode(), 0x3004) << describe(telegram(0x11, tpdu));
    EXPECT_TRUE(h.bus->sent().empty());
    EXPECT_EQ(h.transport->getConnectionCount(), 0u);
    EXPECT_FALSE(h.stack->hasConnection(Device));

    // Connection-less telegrams still go out; the next link takes connections again.
    EXPECT_EQ(h.down(telegram(0x11, knx::T_Data_Individual))->getErrorCode(), 0);
    h.stack->dispatch(TransportLayer::makeLinkEndEvent(false));
    EXPECT_EQ(h.down(telegram(0x11, knx::T_Connect))->getErrorCode(), 0);
    EXPECT_EQ(h.bus->takeSent(), (std::vector<std::string>{"req T_Data_Individual", "req T_Connect"}));
}

// The time-outs on a running stack: the data telegram goes out four times in all, then the
// connection closes; the device never sent on it, so the waiter sees the failed form.
TEST(TransportLayer, UnacknowledgedDataIsRepeatedThreeTimesThenTheConnectionFails)
{
    Harness h;
    h.stack->start();
    vormek::connector::ScopedQueueConnectorRxQueue waiter(*h.stack);
    h.stack->send(std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Connect)));
    h.stack->postEvent(protocolPacket(telegram(0x2E, knx::T_Connect), ProtocolPacket::Up));
    EXPECT_EQ(describe(waiter.receive(20000)->getBuffer()), "con T_Connect");
    h.stack->send(std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)));
    ASSERT_TRUE(h.bus->waitForSent(2));

    for (std::size_t repetition = 1; repetition <= 3; ++repetition) {
        ASSERT_TRUE(h.timers.fire(AckMs));
        ASSERT_TRUE(h.bus->waitForSent(2 + repetition));
        EXPECT_EQ(describe(h.bus->sent().back()), "req T_Data_Connected");
    }
    ASSERT_TRUE(h.timers.fire(AckMs));
    EXPECT_EQ(describe(waiter.receive(20000)->getBuffer()), "ind T_Disconnect!");
    ASSERT_TRUE(h.bus->waitForSent(6));
    EXPECT_EQ(describe(h.bus->sent().back()), "req T_Disconnect");
    h.stack->stop();
}

TEST(TransportLayer, RefusedDataRequestReachesTheSender)
{
    Harness h;
    h.stack->start();
    h.stack->send(std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Connect)));
    try {
        h.stack->send(std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)));
        FAIL() << "a data request while connecting was accepted";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.code(), 0x3005);
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Rejected");
    }
    // A T_Disconnect without connection sends nothing and confirms.
    vormek::connector::ScopedQueueConnectorRxQueue waiter(*h.stack);
    h.stack->send(std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Disconnect, 0, false, 0x2201)));
    EXPECT_EQ(describe(waiter.receive(20000)->getBuffer()), "con T_Disconnect");
    h.stack->stop();
}
