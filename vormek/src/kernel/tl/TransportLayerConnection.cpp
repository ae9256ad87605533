#include "kernel/tl/TransportLayerConnection.h"

#include "access/core/Exception.h"
#include "kernel/KernelException.h"
#include "kernel/core/ProtocolStack.h"
#include "kernel/tl/TransportLayer.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"

#include <utility>

namespace vormek::kernel {

namespace {

constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataInd = 0x29;
constexpr unsigned char LDataCon = 0x2E;

// Rows of the transition table; the names are the event numbers of the KNX transport layer.
enum Event : int
{
    E0, E2, E4, E5, E6, E8, E9, E11, E12, E13, E15, E16, E17, E18, E19, E20, E21, E22, E23, E24, E25, E26, E27,
    EventCount
};

// Whether the link's refusal of a telegram means that it cannot have reached the bus: the port was
// not open (it writes nothing then) or the interface confirmed it negatively (the family's root
// code, which a port's send uses for nothing else). After any other failure (no confirmation, no
// acknowledgement of the server, an exchange that a close abandoned) it may have gone out.
bool cannotHaveLeft(const ProtocolPacket& packet)
{
    const int code = packet.getErrorCode();
    return code == access::PortOpenException().code() || code == access::AccessPortException().code();
}

unsigned char previous(unsigned char sequence)
{
    return static_cast<unsigned char>((sequence + 15) & 0x0F);
}

unsigned char next(unsigned char sequence)
{
    return static_cast<unsigned char>((sequence + 1) & 0x0F);
}

// A system-priority telegram to the partner.
void initSystemFrame(knx::cemi::L_Data& frame, unsigned char messageCode, unsigned short address)
{
    frame.setDefaults();
    frame.setMessageCode(messageCode);
    frame.setPriority(0);
    frame.setDestinationAddress(address);
}

access::KnxPacket::Ptr encode(knx::cemi::L_Data& frame)
{
    return std::make_shared<access::KnxPacket>(frame);
}

// The actions of the transport layer.
enum Action : int
{
    IGN, REJ, NOT_CONNECTED, NOP, CONNECT_OUT, ACCEPT, DATA_IN, REPEATED_IN, BAD_SEQ_IN, DATA_OUT, ACKED, REPEAT, DISCONNECT,
    DISCONNECT_FAILED, DISCONNECT_IDLE, PEER_DISCONNECTED, CONNECT_FAILED, DISCONNECT_OUT, DISCONNECT_CLOSED
};

struct Transition
{
    int action;
    TransportLayerConnection::State next;
};

using S = TransportLayerConnection;

// Columns: CLOSED, OPEN_IDLE, OPEN_WAIT, CONNECTING.
#define T(a, s) Transition{a, S::s}
// clang-format off
const Transition Table[EventCount][4] = {
    /* E0  */ {T(ACCEPT, OpenIdle),       T(IGN, OpenIdle),               T(IGN, OpenWait),               T(IGN, Connecting)},
    /* E2  */ {T(IGN, Closed),            T(PEER_DISCONNECTED, Closed),   T(PEER_DISCONNECTED, Closed),   T(PEER_DISCONNECTED, Closed)},
    /* E4  */ {T(IGN, Closed),            T(DATA_IN, OpenIdle),           T(DATA_IN, OpenWait),           T(DISCONNECT, Closed)},
    /* E5  */ {T(IGN, Closed),            T(REPEATED_IN, OpenIdle),       T(REPEATED_IN, OpenWait),       T(REPEATED_IN, Connecting)},
    /* E6  */ {T(IGN, Closed),            T(BAD_SEQ_IN, OpenIdle),        T(BAD_SEQ_IN, OpenWait),        T(DISCONNECT, Closed)},
    /* E8  */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(ACKED, OpenIdle),             T(DISCONNECT, Closed)},
    /* E9  */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(DISCONNECT, Closed)},
    /* E11 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(DISCONNECT, Closed)},
    /* E12 */ {T(IGN, Closed),            T(DISCONNECT, Closed),          T(REPEAT, OpenWait),            T(DISCONNECT, Closed)},
    /* E13 */ {T(IGN, Closed),            T(DISCONNECT, Closed),          T(DISCONNECT, Closed),          T(DISCONNECT, Closed)},
    /* E15 */ {T(NOT_CONNECTED, Closed),  T(DATA_OUT, OpenWait),          T(REJ, OpenWait),               T(REJ, Connecting)},
    /* E16 */ {T(IGN, Closed),            T(DISCONNECT_IDLE, Closed),     T(DISCONNECT_IDLE, Closed),     T(DISCONNECT_IDLE, Closed)},
    /* E17 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(REPEAT, OpenWait),            T(IGN, Connecting)},
    /* E18 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(DISCONNECT, Closed),          T(IGN, Connecting)},
    /* E19 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(DISCONNECT_FAILED, Closed),   T(IGN, Connecting)},
    /* E20 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(NOP, OpenIdle)},
    /* E21 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(CONNECT_FAILED, Closed)},
    /* E22 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(IGN, Connecting)},
    /* E23 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(IGN, Connecting)},
    /* E24 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(IGN, Connecting)},
    /* E25 */ {T(IGN, Closed),            T(IGN, OpenIdle),               T(IGN, OpenWait),               T(IGN, Connecting)},
    /* E26 */ {T(CONNECT_OUT, Connecting), T(DISCONNECT, Closed),         T(DISCONNECT, Closed),          T(DISCONNECT, Closed)},
    /* E27 */ {T(DISCONNECT_CLOSED, Closed), T(DISCONNECT_OUT, Closed),   T(DISCONNECT_OUT, Closed),      T(DISCONNECT_OUT, Closed)},
};
// clang-format on
#undef T

}  // namespace

TransportLayerConnection::TransportLayerConnection(TransportLayer& layer, unsigned short address,
                                                   const ConnectionTimerFactory& timers,
                                                   std::function<unsigned short()> ownAddress)
    : _layer(layer)
    , _address(address)
    , _readOwnAddress(std::move(ownAddress))
{
    ProtocolStack* stack = &layer.getProtocolStack();
    auto poster = [stack, address](unsigned char event) {
        return [stack, address, event] { stack->postEvent(makeTimerEvent(address, event)); };
    };
    _connectionTimer = timers(ConnectionTimeoutMs, poster(ConnectionTimeoutEvent));
    _ackTimer = timers(AckTimeoutMs, poster(AckTimeoutEvent));
}

TransportLayerConnection::~TransportLayerConnection() = default;

ProtocolPacket::Ptr TransportLayerConnection::makeTimerEvent(unsigned short address, unsigned char event)
{
    auto packet = std::make_shared<ProtocolPacket>(1, address, ProtocolPacket::Down);
    packet->setKnxPacket(std::make_shared<access::KnxPacket>(std::vector<unsigned char>{event}));
    return packet;
}

int TransportLayerConnection::classify(const ProtocolPacket& packet) const
{
    const auto& bytes = packet.getKnxPacket()->getBuffer();
    if (packet.isInternal()) {
        if (bytes.empty())
            return -1;
        // A time-out whose timer was restarted or stopped after it posted the event is over.
        if (bytes[0] == ConnectionTimeoutEvent)
            return _connectionTimer->hasExpired() ? E16 : -1;
        // Due only until the data is repeated or acknowledged some other way.
        if (bytes[0] == RepeatNowEvent)
            return _repeatDue ? E17 : -1;
        if (bytes[0] != AckTimeoutEvent || !_ackTimer->hasExpired())
            return -1;
        if (_repetitions < MaxRepetitions)
            return E17;
        return _answered ? E18 : E19;
    }

    knx::cemi::L_Data frame;
    try {
        frame.decode(bytes);
    } catch (const Poco::Exception&) {
        return -1;
    }
    if (!frame.isValid())
        return -1;
    const knx::TpduType tpdu = knx::getTpduType(frame);
    const unsigned char sequence = frame.getSequenceNumber();
    switch (frame.getMessageCode()) {
    case LDataInd:
        switch (tpdu) {
        case knx::T_Connect: return E0;
        case knx::T_Disconnect: return E2;
        case knx::T_Data_Connected:
            if (sequence == _receiveSequence)
                return E4;
            return sequence == previous(_receiveSequence) ? E5 : E6;
        case knx::T_ACK: return sequence == _sendSequence ? E8 : E9;
        case knx::T_NAK:
            if (sequence != _sendSequence)
                return E11;
            return _repetitions < MaxRepetitions ? E12 : E13;
        default: return -1;
        }
    case LDataReq:
        switch (tpdu) {
        case knx::T_Data_Connected: return E15;
        case knx::T_Connect: return E26;
        case knx::T_Disconnect: return E27;
        default: return -1;
        }
    case LDataCon:
        switch (tpdu) {
        case knx::T_Connect: return frame.getConfirm() == 0 ? E20 : E21;
        case knx::T_Disconnect: return E22;
        case knx::T_Data_Connected: return E23;
        case knx::T_ACK: return E24;
        case knx::T_NAK: return E25;
        default: return -1;
        }
    default: return -1;
    }
}

bool TransportLayerConnection::isLeftOver(int event) const
{
    if (!_opened)
        return false;
    switch (event) {
    case E8:
    case E9:
    case E11:
    case E12:
    case E13:
        return !_stored;
    case E4:
        return !_acknowledged;
    case E5:
    case E6:
        return !_acknowledged || !_answered;
    default:
        return false;
    }
}

bool TransportLayerConnection::isHeldBack(int event) const
{
    return event == E4 && _disconnectPassed;
}

bool TransportLayerConnection::mayHaveCrossedTheConnect(int event) const
{
    return _opened && event == E2 && _state == OpenWait && !_acknowledged && _repetitions == 0 && !_disconnectPassed;
}

bool TransportLayerConnection::isForAnotherAddress(const ProtocolPacket& packet) const
{
    if (_ownAddress == 0 || packet.isInternal())
        return false;
    knx::cemi::L_Data frame;
    try {
        frame.decode(packet.getKnxPacket()->getBuffer());
    } catch (const Poco::Exception&) {
        return false;
    }
    return frame.getMessageCode() == LDataInd && frame.getDestinationAddress() != _ownAddress;
}

void TransportLayerConnection::process(const ProtocolPacket::Ptr& packet)
{
    const int event = classify(*packet);
    if (event < 0) {
        // A time-out that is over ends quietly.
        if (packet->isInternal())
            ignore(packet);
        return;
    }
    if (isForAnotherAddress(*packet)) {
        ignore(packet);
        return;
    }
    if (isHeldBack(event)) {
        // The latest one: a partner sends one answer at a time, and repeats it.
        _heldAnswer = packet->getKnxPacket();
        _heardAfterDisconnect = true;
        ignore(packet);
        return;
    }
    if (isLeftOver(event)) {
        ignore(packet);
        return;
    }
    if (event == E8 && _state == OpenWait && _acksToTake > 1) {
        // The first of the two T_ACKs that a passed T_Disconnect calls for.
        --_acksToTake;
        _heardAfterDisconnect = true;
        ignore(packet);
        return;
    }
    if (mayHaveCrossedTheConnect(event)) {
        // The data is repeated at once, after what the worker holds already: the partner that ended
        // the connection answers it with T_Disconnect within a round trip.
        _disconnectPassed = true;
        _acksToTake = 2;
        _repeatDue = true;
        _layer.getProtocolStack().postEvent(makeTimerEvent(_address, RepeatNowEvent));
        ignore(packet);
        return;
    }
    const Transition& transition = Table[event][_state];
    run(event, transition.action, packet);
    _state = transition.next;
}

void TransportLayerConnection::refused(const ProtocolPacket& packet)
{
    if (_state != Connecting || classify(packet) != E26 || !cannotHaveLeft(packet))
        return;
    stopTimers();
    publishDisconnectIndication(true, false);
    _state = Closed;
}

bool TransportLayerConnection::sendsOn(const ProtocolPacket& packet) const
{
    const int event = classify(packet);
    if (event < 0 || isForAnotherAddress(packet) || isHeldBack(event) || isLeftOver(event)
        || mayHaveCrossedTheConnect(event))
        return false;
    switch (Table[event][_state].action) {
    case ACKED:
        // The acknowledgement that makes the data count takes the held answer, with its T_ACK.
        return _acksToTake <= 1 && _heldAnswer;
    case DATA_IN:
    case REPEATED_IN:
    case BAD_SEQ_IN:
    case REPEAT:
    case DISCONNECT:
    case DISCONNECT_FAILED:
    case DISCONNECT_IDLE:
        return true;
    default:
        return false;
    }
}

void TransportLayerConnection::run(int event, int action, const ProtocolPacket::Ptr& packet)
{
    switch (action) {
    case IGN:
        ignore(packet);
        break;
    case REJ:
        packet->setError(Rejected, _layer);
        break;
    case NOT_CONNECTED:
        // Data for a connection that has ended cannot go out: the sender learns it at once
        // instead of waiting for a confirmation that never comes.
        packet->setError(Disconnected, _layer);
        break;
    case NOP:
        break;
    case CONNECT_OUT:
    case ACCEPT: {
        knx::cemi::L_Data frame;
        frame.decode(packet->getKnxPacket()->getBuffer());
        _address = action == CONNECT_OUT ? frame.getDestinationAddress() : frame.getSourceAddress();
        _sendSequence = 0;
        _receiveSequence = 0;
        _connectionTimer->restart();
        _answered = action == ACCEPT;
        _opened = action == CONNECT_OUT;
        _acknowledged = false;
        _disconnectPassed = false;
        _heardAfterDisconnect = false;
        _repeatDue = false;
        _ownAddress = _readOwnAddress ? _readOwnAddress() : 0;
        _stored.reset();
        _heldAnswer.reset();
        break;
    }
    case DATA_IN:
        acknowledgeData();
        break;
    case REPEATED_IN:
    case BAD_SEQ_IN: {
        knx::cemi::L_Data frame;
        frame.decode(packet->getKnxPacket()->getBuffer());
        sendControl(action == REPEATED_IN ? &knx::setT_Ack : &knx::setT_Nak, frame.getSequenceNumber());
        _connectionTimer->restart();
        _answered = true;
        packet->setError(action == REPEATED_IN ? Repeated : SequenceNumberError, _layer);
        break;
    }
    case DATA_OUT: {
        knx::cemi::L_Data frame;
        frame.decode(packet->getKnxPacket()->getBuffer());
        frame.setSequenceNumber(_sendSequence);
        std::vector<unsigned char> bytes;
        frame.encode(bytes);
        packet->getKnxPacket()->setBuffer(bytes);
        _stored = packet;
        _acksToTake = 1;
        _repetitions = 0;
        _ackTimer->restart();
        _connectionTimer->restart();
        break;
    }
    case ACKED:
        _disconnectPassed = false;
        _repeatDue = false;
        _ackTimer->stop();
        _connectionTimer->restart();
        _sendSequence = next(_sendSequence);
        _acknowledged = true;
        publishDataConfirmation();
        ignore(packet);
        takeHeldAnswer();
        break;
    case REPEAT:
        _repeatDue = false;
        repeatStored();
        ++_repetitions;
        _ackTimer->restart();
        _connectionTimer->restart();
        break;
    case DISCONNECT:
    case DISCONNECT_FAILED: {
        // No acknowledgement of the repetitions after the partner's own T_Disconnect, and no word
        // of it since: it ended the connection.
        const bool endedByPartner = _disconnectPassed && !_heardAfterDisconnect && (event == E18 || event == E19);
        stopTimers();
        sendControl(&knx::setT_Disconnect, 0);
        publishDisconnectIndication(action == DISCONNECT_FAILED && !endedByPartner, endedByPartner);
        packet->setError(action == DISCONNECT ? Disconnected : ConnectionFailed, _layer);
        break;
    }
    case DISCONNECT_IDLE:
        // This side ends the connection on its own, as if asked to: its waiters see the
        // confirmation of that T_Disconnect, which tells them that the partner said nothing in time.
        stopTimers();
        sendControl(&knx::setT_Disconnect, 0);
        publishDisconnectConfirmation();
        packet->setError(Disconnected, _layer);
        break;
    case PEER_DISCONNECTED:
    case CONNECT_FAILED:
        stopTimers();
        publishDisconnectIndication(action == CONNECT_FAILED, action == PEER_DISCONNECTED);
        ignore(packet);
        break;
    case DISCONNECT_OUT:
        stopTimers();
        publishDisconnectConfirmation();
        break;
    case DISCONNECT_CLOSED:
        stopTimers();
        publishDisconnectConfirmation();
        ignore(packet);
        break;
    }
}

void TransportLayerConnection::shutdown(bool linkUp)
{
    stopTimers();
    if (linkUp)
        sendControl(&knx::setT_Disconnect, 0);
    publishDisconnectIndication(false, false);
}

void TransportLayerConnection::acknowledgeData()
{
    sendControl(&knx::setT_Ack, _receiveSequence);
    _receiveSequence = next(_receiveSequence);
    _connectionTimer->restart();
    _answered = true;
}

void TransportLayerConnection::takeHeldAnswer()
{
    if (!_heldAnswer)
        return;
    // It came with the number expected then, and nothing of the partner was taken since.
    const access::KnxPacket::Ptr answer = std::exchange(_heldAnswer, nullptr);
    acknowledgeData();
    _layer.getProtocolStack().notifyRx(answer);
}

void TransportLayerConnection::repeatStored()
{
    if (!_stored)
        return;
    // A packet of its own: the link's refusal of an earlier sending (a negative L_Data.con) stays
    // on the stored packet and would stop the walk of this one.
    auto repetition = std::make_shared<ProtocolPacket>(0, _address, ProtocolPacket::Down);
    repetition->setKnxPacket(std::make_shared<access::KnxPacket>(_stored->getKnxPacket()->getBuffer()));
    _layer.getDown()->walkDown(repetition);
}

void TransportLayerConnection::sendControl(void (*makeTpdu)(knx::AbstractFrame&), unsigned char sequence)
{
    knx::cemi::L_Data frame;
    initSystemFrame(frame, LDataReq, _address);
    makeTpdu(frame);
    frame.setSequenceNumber(sequence);
    auto packet = std::make_shared<ProtocolPacket>(0, _address, ProtocolPacket::Down);
    packet->setKnxPacket(encode(frame));
    _layer.getDown()->walkDown(packet);
}

void TransportLayerConnection::publishDisconnectIndication(bool failed, bool byPartner)
{
    // A caller woken by the indication must not find the connection still recorded as open.
    _layer.getProtocolStack().removeConnection(_address);
    knx::cemi::L_Data frame;
    initSystemFrame(frame, LDataInd, _address);
    knx::setT_Disconnect(frame);
    frame.setConfirm(failed ? 1 : 0);
    if (byPartner)
        frame.setSourceAddress(_address);
    _layer.getProtocolStack().notifyRx(encode(frame));
}

void TransportLayerConnection::publishDisconnectConfirmation()
{
    _layer.getProtocolStack().removeConnection(_address);
    knx::cemi::L_Data frame;
    initSystemFrame(frame, LDataCon, _address);
    knx::setT_Disconnect(frame);
    _layer.getProtocolStack().notifyRx(encode(frame));
}

void TransportLayerConnection::publishDataConfirmation()
{
    if (!_stored)
        return;
    knx::cemi::L_Data frame;
    frame.decode(_stored->getKnxPacket()->getBuffer());
    frame.setMessageCode(LDataCon);
    frame.setConfirm(0);
    _layer.getProtocolStack().notifyRx(encode(frame));
}

void TransportLayerConnection::stopTimers()
{
    _ackTimer->stop();
    _connectionTimer->stop();
}

void TransportLayerConnection::ignore(const ProtocolPacket::Ptr& packet)
{
    packet->setError(Ignored, _layer);
}

}  // namespace vormek::kernel
