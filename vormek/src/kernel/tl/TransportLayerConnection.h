// TransportLayerConnection: the state machine of one connection-oriented KNX transport connection
// to one remote individual address, as the client side runs it.
//
// Four states (CLOSED, OPEN_IDLE, OPEN_WAIT, CONNECTING), the send and receive sequence numbers,
// the repetition count of the outstanding data telegram and two time-outs (connection 6000 ms,
// acknowledgement 3000 ms). process() classifies one packet into an event, runs the action that
// the transition table names for the event and the current state, and moves to the next state.
// Actions send T_ACK, T_NAK, T_Disconnect and repetitions below the transport layer, publish
// indications and confirmations through the stack, and stop packets by setting an error on them.
// Everything runs inside the protocol stack's walks, one at a time; timer expiries only post events,
// and an event whose timer was restarted or stopped after it was posted is over (ignored). The
// connection posts one such event itself: the repetition of its data that a T_Disconnect let
// pass calls for (see below).
//
// KNX transport connections carry no identity: a partner's telegrams of an earlier connection with
// the same address (its T_ACK of data that was given up, its answer to it, its T_Disconnect of an
// idle connection that crossed this one's T_Connect) may still arrive after a new connection began.
// As a client, this side sends first and the partner only answers; so a connection that this side
// opened takes no T_ACK or T_NAK before it sent data, no data before the partner acknowledged some
// of its own, and no repeated or skipped number before it took data: such telegrams are left over
// from before and are neither taken nor answered (an answer would make the partner end the new
// connection). The partner's own telegrams on this connection always come in that order. Its first
// T_Disconnect while the connection's first data waits for its T_ACK, before any repetition, may
// be one that crossed the T_Connect too: the data went out and the partner may have taken it on
// this connection, so the connection does not end but repeats the data at once (the sequence
// number unchanged, so a partner that took it acknowledges it again without carrying it out
// twice). A partner that did end the connection answers the repetition with its T_Disconnect within
// a round trip, and a partner whose T_Disconnect crossed acknowledges the repetition; a second
// T_Disconnect before the repetition went out ends the connection too.
// From the T_Disconnect on, one T_ACK proves nothing: it may be the late T_ACK of an earlier
// connection with the same number, sent by a partner that never took this connection's data. A
// partner that took the data on this connection acknowledges both its sendings, so the data counts
// as acknowledged at the second T_ACK. Its answer follows its first T_ACK and so comes before the
// second: from the T_Disconnect on, the partner's data with the expected number is held, neither
// taken nor acknowledged while the data does not count (a T_ACK now could be taken by a partner
// for that of an answer of its own on another connection, or make one without an answer in flight
// end this connection). The acknowledgement that makes the data count takes the latest one held:
// it is acknowledged with its number and published after the data confirmation, a round trip
// after the repetition went out and long before the partner would send it again. A connection that
// ends otherwise drops it. When the data never counts as acknowledged, a partner that said nothing
// after its T_Disconnect has ended the connection: the end is published as the partner's; one that
// acknowledged or sent data after it was still on the connection as far as this side can tell: the
// end is that of data the partner never acknowledged (the failed disconnect indication). A
// connection that the partner opened has no such history: it takes its partner's telegrams as they
// come.
// Whatever the partner sends to another individual address than this side's (the one the port had
// when the connection began; a tunnel gets another one at each open) is not meant for it.
//
// The connection time-out ends the connection from this side: it sends T_Disconnect and publishes
// the disconnect confirmation (as for a T_Disconnect asked for from above), so that a waiter for
// the partner's answer learns that none came in time, while every other end of the connection (the
// partner's T_Disconnect, a protocol error, no acknowledgement, the link's end) is published as the
// disconnect indication; the one for the partner's T_Disconnect names the partner as its source.
#pragma once

#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/ConnectionTimer.h"

#include <functional>
#include <memory>

namespace vormek::knx {
class AbstractFrame;
}

namespace vormek::kernel {

class TransportLayer;

class TransportLayerConnection
{
public:
    using Ptr = std::shared_ptr<TransportLayerConnection>;

    enum State
    {
        Closed = 0,
        OpenIdle = 1,
        OpenWait = 2,
        Connecting = 3,
    };

    // The bytes of the internal packets that the two timers post.
    static constexpr unsigned char ConnectionTimeoutEvent = 0;
    static constexpr unsigned char AckTimeoutEvent = 1;
    // Posted by the connection itself: its data is to be repeated now (see above).
    static constexpr unsigned char RepeatNowEvent = 2;
    static constexpr long ConnectionTimeoutMs = 6000;
    static constexpr long AckTimeoutMs = 3000;
    static constexpr int MaxRepetitions = 3;

    // ownAddress: this side's individual address on the link, read when the connection begins
    // (0: unknown, every destination counts).
    TransportLayerConnection(TransportLayer& layer, unsigned short address, const ConnectionTimerFactory& timers,
                             std::function<unsigned short()> ownAddress = {});
    ~TransportLayerConnection();

    // Runs the transition for the packet; a packet that is no event of the table stays untouched.
    void process(const ProtocolPacket::Ptr& packet);
    // The link refused the packet: when it is the T_Connect of this connection while CONNECTING
    // and it cannot have reached the bus (the port was not open, or the interface confirmed it
    // negatively), the connection fails at once (timers stopped, failed disconnect indication,
    // CLOSED). A T_Connect that may have gone out keeps its connection, which is then ended with
    // T_Disconnect like any other. The packet keeps the link's error.
    void refused(const ProtocolPacket& packet);
    // Whether process would send a telegram for the packet in the present state.
    bool sendsOn(const ProtocolPacket& packet) const;
    // The stack stops or the port's link ends: stop the timers, send T_Disconnect while the link
    // is up (a link that is gone carries nothing, and a later one is another sender), publish the
    // disconnect indication.
    void shutdown(bool linkUp);

    State getState() const { return _state; }
    unsigned char getSendSequence() const { return _sendSequence; }
    unsigned char getReceiveSequence() const { return _receiveSequence; }
    int getRepetitionCount() const { return _repetitions; }
    unsigned short getAddress() const { return _address; }
    bool isAnswered() const { return _answered; }

    // The internal packet that a time-out posts.
    static ProtocolPacket::Ptr makeTimerEvent(unsigned short address, unsigned char event);

private:
    // The event number of the packet, or -1.
    int classify(const ProtocolPacket& packet) const;
    // Whether the partner's telegram of the event cannot be meant for this connection (see above).
    bool isLeftOver(int event) const;
    // Whether the event is the partner's data that waits for this side's data to count as
    // acknowledged (see above).
    bool isHeldBack(int event) const;
    // Whether the event is the partner's T_Disconnect that may have crossed the T_Connect (see above).
    bool mayHaveCrossedTheConnect(int event) const;
    // Whether the telegram comes from the bus addressed to another individual address than this side's.
    bool isForAnotherAddress(const ProtocolPacket& packet) const;
    // Runs the action of the transition table (enumerated beside the table) for the event.
    void run(int event, int action, const ProtocolPacket::Ptr& packet);

    // Sends T_ACK of the partner's data with the expected number, and expects the next.
    void acknowledgeData();
    // Acknowledges and publishes the partner's data held since a passed T_Disconnect, if any.
    void takeHeldAnswer();
    // Sends the stored data telegram again.
    void repeatStored();
    void sendControl(void (*makeTpdu)(knx::AbstractFrame&), unsigned char sequence);
    // The failed form has the confirm flag set; the partner's own T_Disconnect is published with the
    // partner as source.
    void publishDisconnectIndication(bool failed, bool byPartner);
    void publishDisconnectConfirmation();
    void publishDataConfirmation();
    void stopTimers();
    void ignore(const ProtocolPacket::Ptr& packet);

    TransportLayer& _layer;
    State _state = Closed;
    unsigned char _sendSequence = 0;
    unsigned char _receiveSequence = 0;
    int _repetitions = 0;
    unsigned short _address;
    // The partner has sent data on this connection.
    bool _answered = false;
    // This side opened the connection (its T_Connect), not the partner.
    bool _opened = false;
    // The partner has acknowledged data of this connection.
    bool _acknowledged = false;
    // The T_ACKs of the data that waits for its acknowledgement still to come before it counts as
    // acknowledged: one, two after a passed T_Disconnect (see above).
    int _acksToTake = 0;
    // A T_Disconnect of the partner was let pass as one of an earlier connection (see above); until
    // the partner acknowledges data of this connection.
    bool _disconnectPassed = false;
    // The partner has acknowledged data or sent data since the passed T_Disconnect.
    bool _heardAfterDisconnect = false;
    // The data's repetition that the passed T_Disconnect calls for is due.
    bool _repeatDue = false;
    // This side's individual address on the link when the connection began (0: unknown).
    unsigned short _ownAddress = 0;
    std::function<unsigned short()> _readOwnAddress;
    // The last data telegram sent, for its repetitions; empty until the connection sent data.
    ProtocolPacket::Ptr _stored;
    // The partner's data held since a passed T_Disconnect until this side's data counts as
    // acknowledged (see above); empty when none came.
    access::KnxPacket::Ptr _heldAnswer;
    std::unique_ptr<ConnectionTimer> _connectionTimer;
    std::unique_ptr<ConnectionTimer> _ackTimer;
};

}  // namespace vormek::kernel
