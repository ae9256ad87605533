/*
 * Simulates a KNX device that answers management telegrams, with optional injected faults, on a
 * worker thread of its own. receive journals each accepted cEMI frame and queues it. run wakes on
 * new input, on stopping or on the nearest deadline. It handles one frame and the timers,
 * collecting telegrams in an Outgoing list, then hands them to the transmit callback with the
 * mutex released. Connection keeps the transport-layer state (4-bit sequences, one answer in
 * flight, up to three repetitions, idle timeout), ModuleApplication computes the answers, and
 * Faults alters, drops or delays them. Every public call takes mutex briefly; transmitMutex orders
 * setTransmit against a batch being transmitted.
 */
#include "SimulatedModule.h"

#include "CemiLData.h"
#include "ModuleApplication.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace talvo::test {

namespace {

using Bytes = SimulatedModule::Bytes;
using Clock = std::chrono::steady_clock;

// A numbered answer is sent at most this many times more when it stays unacknowledged.
constexpr unsigned int MaxRepetitions = 3;
// A_PropertyValue_Read, which Faults::ignorePropertyReads leaves unanswered.
constexpr unsigned short PropertyValueReadApci = 0x3D5;

// Counts a counted fault down; true when it strikes.
bool strikes(unsigned int& count)
{
    if (count == 0)
        return false;
    // Faults::Always is left as it is, so it strikes on every call; any other count strikes that
    // many times, e.g. 2 strikes twice and then stays at 0.
    if (count != Faults::Always)
        --count;
    return true;
}

bool isConnectedDataTelegram(const Bytes& cemiLData)
{
    // An unparsable frame counts as not connected data.
    const std::optional<CemiLData> frame = CemiLData::parse(cemiLData);
    return frame && tpdu::isConnectedData(frame->tpdu);
}

void invertFrom(Bytes& bytes, std::size_t first)
{
    // A first index at or past the end changes nothing.
    for (std::size_t i = first; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(~bytes[i]);
}

// The data faults on an answer APDU (APCI bytes first).
void spoil(Bytes& apdu, const Faults& faults)
{
    // Fewer than two bytes hold no full APCI, so nothing is spoiled.
    if (apdu.size() < 2)
        return;
    // Ten bits from the low two bits of byte 0 and all of byte 1: bytes 0x02 0x45 give 0x245,
    // whose 0x3C0 part is 0x240.
    const unsigned short apci = static_cast<unsigned short>((apdu[0] & 0x03) << 8 | apdu[1]);
    if ((apci & 0x3C0) == 0x240) {  // A_Memory_Response: count in the APCI, address, data
        // Only the low six bits are incremented, wrapping within them: 0x45 becomes 0x46, 0x7F
        // becomes 0x40.
        if (faults.wrongCount)
            apdu[1] = static_cast<unsigned char>((apdu[1] & 0xC0) | ((apdu[1] + 1) & 0x3F));
        // Data starts after the two APCI bytes and the two address bytes.
        if (faults.wrongData)
            invertFrom(apdu, 4);
        if (faults.memoryLengthMismatch)
            apdu.push_back(0x00);
        return;
    }
    if ((apci & 0x3C0) == 0x340) {  // A_DeviceDescriptor_Response
        if (faults.wrongData)
            invertFrom(apdu, 2);
        return;
    }
    switch (apci) {
    case 0x3D6:  // A_PropertyValue_Response: object, PID, count/start, data
        // The high nibble of byte 4 is incremented mod 16 and the low nibble kept: 0x10 becomes
        // 0x20, 0xF3 becomes 0x03.
        if (faults.wrongCount && apdu.size() > 4)
            apdu[4] = static_cast<unsigned char>((((apdu[4] >> 4) + 1) & 0x0F) << 4 | (apdu[4] & 0x0F));
        if (faults.wrongData)
            invertFrom(apdu, 6);
        break;
    case 0x1CD:  // A_PropertyExtValue_Response: extended header, count, start, data
        // An unsigned char, so 0xFF wraps to 0x00.
        if (faults.wrongCount && apdu.size() > 7)
            ++apdu[7];
        if (faults.wrongData)
            invertFrom(apdu, 10);
        break;
    case 0x2C9:  // A_FunctionPropertyStateResponse: object, PID, return code, data
        if (faults.wrongData)
            invertFrom(apdu, 5);
        break;
    case 0x1D6:  // A_FunctionPropertyExtStateResponse: extended header, return code, data
        if (faults.wrongData)
            invertFrom(apdu, 8);
        break;
    default:
        break;
    }
}

void store(ModuleApplication::Property& property, const Bytes& value, unsigned int elementSize, bool writable)
{
    property.value = value;
    // Zero means the whole value is one element, at least one byte: a 4-byte value gives 4, an
    // empty one gives 1.
    property.elementSize
        = elementSize != 0 ? elementSize : std::max<unsigned int>(1, static_cast<unsigned int>(value.size()));
    property.writable = writable;
}

void describe(ModuleApplication::Property& property, unsigned char type, unsigned short maxElements,
    unsigned char readLevel, unsigned char writeLevel)
{
    property.type = type;
    property.maxElements = maxElements;
    property.readLevel = readLevel;
    property.writeLevel = writeLevel;
}

}  // namespace

// All state is guarded by mutex; the worker alone handles the inbox, the connection's timers and
// the delayed answers.
class SimulatedModule::Impl
{
public:
    // A telegram ready to go on the bus; answers pass the tamper fault first.
    struct Outgoing
    {
        Bytes telegram;
        bool answer = false;
    };

    // An answer held back by the delay fault (a connected one goes with its connection).
    struct Delayed
    {
        // When handleTimers releases the answer.
        Clock::time_point due;
        unsigned short destination = 0;
        bool connected = false;
        bool broadcast = false;
        Bytes apdu;
        // The apdu is a transport control TPDU that goes out as it is (the late T_ACK fault).
        bool control = false;
    };

    // The server side of the transport-layer connection.
    struct Connection
    {
        bool open = false;
        unsigned short partner = 0;
        // Next expected sequence of the partner's numbered data, 0 to 15.
        unsigned char receiveSequence = 0;
        // Sequence of the front outgoing answer; it advances only on a matching ACK.
        unsigned char sendSequence = 0;
        // Set from a granted level during the connection and reset to the free level when it ends.
        unsigned char level = ModuleApplication::MaxLevel;
        std::deque<Bytes> outgoing;  // numbered answers; the front one is in flight while awaitingAck
        bool awaitingAck = false;
        // Resends of the front answer so far, reset for each new answer.
        unsigned int repetitions = 0;
        // Only meaningful while awaitingAck.
        Clock::time_point ackDeadline;
        // Pushed forward by every partner telegram and every numbered send.
        Clock::time_point idleDeadline;
    };

    explicit Impl(unsigned short address)
        : application(address)
    {
        connection.level = application.freeLevel;
        // Started last, so run sees a fully built object.
        worker = std::thread([this] { run(); });
    }

    ~Impl()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the lock so the worker cannot test its predicate and start waiting between
            // the flag and the notify.
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    void run();
    void handle(const Bytes& bytes, std::vector<Outgoing>& out);
    void handleTransport(unsigned short source, const Bytes& tpdu, std::vector<Outgoing>& out);
    void handleConnectedData(const Bytes& tpdu, std::vector<Outgoing>& out);
    void handleAck(const Bytes& tpdu, std::vector<Outgoing>& out);
    void handleNak(const Bytes& tpdu, std::vector<Outgoing>& out);
    void handleTimers(std::vector<Outgoing>& out);
    void serve(unsigned short source, bool connected, bool broadcast, const Bytes& apdu, std::vector<Outgoing>& out);
    void release(const Delayed& answer, std::vector<Outgoing>& out);
    void connect(unsigned short partner);
    // A new connection or none: the held-back answers of the one before are gone.
    void forgetConnection();
    void disconnect(bool notifyPartner, std::vector<Outgoing>& out);
    void sendNextConnected(std::vector<Outgoing>& out);
    void transmitConnected(std::vector<Outgoing>& out);
    void control(unsigned short destination, unsigned char tpci, std::vector<Outgoing>& out) const;
    Bytes telegram(unsigned short destination, bool group, const Bytes& tpdu, bool answer) const;
    void transmitAll(std::vector<Outgoing>& out);
    Clock::time_point nextDeadline() const;
    // waitIdle relies on this: nothing queued, no pass in progress and no delayed answer pending.
    bool idle() const { return inbox.empty() && !busy && delayed.empty(); }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Held while telegrams are handed to transmit, so setTransmit waits for a transmission under way.
    std::mutex transmitMutex;
    std::thread worker;
    bool stopping = false;
    // True from picking up work until its telegrams are transmitted, so idle stays false
    // meanwhile.
    bool busy = false;
    std::deque<Bytes> inbox;
    // Received frames are entered by receive and sent ones by transmitAll, in order.
    std::vector<JournalEntry> journal;
    std::vector<Delayed> delayed;
    std::function<void(const Bytes&)> transmit;
    std::function<void()> detach;

    ModuleApplication application;
    Faults faults;
    // The APDU of the last application answer that went out (for the repeat fault).
    std::optional<Bytes> lastAnswer;
    // The telegram that acknowledges() found lost on the line (loseNextConnectedData); receive drops it.
    std::optional<Bytes> lostOnTheLine;
    // Hears nothing more (deafAfterDisconnect), until the faults are set again.
    bool deaf = false;
    // Changed through setTimeouts.
    std::chrono::milliseconds ackTimeout{3000};
    std::chrono::milliseconds idleTimeout{6000};
    Connection connection;
};

void SimulatedModule::Impl::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The deadline is recomputed on every pass because handling a frame moves the deadlines.
        const auto ready = [this] { return stopping || !inbox.empty() || Clock::now() >= nextDeadline(); };
        const Clock::time_point deadline = nextDeadline();
        // With no timer pending, a plain wait is used instead of waiting until the maximum time
        // point.
        if (deadline == Clock::time_point::max())
            changed.wait(lock, ready);
        else
            changed.wait_until(lock, deadline, ready);
        // Checked before the inbox, so queued frames are left unhandled once the destructor asks
        // to stop.
        if (stopping)
            return;
        busy = true;
        std::vector<Outgoing> out;
        // One frame per pass; further frames make the predicate true at once on the next pass.
        if (!inbox.empty()) {
            const Bytes bytes = std::move(inbox.front());
            inbox.pop_front();
            handle(bytes, out);
        }
        handleTimers(out);

        // Transmitted without the lock: the bus delivers from here.
        lock.unlock();
        transmitAll(out);
        lock.lock();
        busy = false;
        // Wakes waitIdle and waitForJournal.
        changed.notify_all();
    }
}

void SimulatedModule::Impl::handle(const Bytes& bytes, std::vector<Outgoing>& out)
{
    const std::optional<CemiLData> frame = CemiLData::parse(bytes);
    // Frames from the module's own address (its echoes), empty TPDUs and other message codes are
    // ignored, as is everything while deaf.
    if (deaf || !frame || (frame->messageCode != CemiLData::Request && frame->messageCode != CemiLData::Indication)
        || frame->tpdu.empty() || frame->source == application.address)
        return;
    if (frame->isGroup()) {
        // Only the broadcast services of the management reach the module through group 0/0/0.
        if (frame->destination == 0 && tpdu::isUnnumberedData(frame->tpdu))
            serve(frame->source, false, true, frame->tpdu, out);
        return;
    }
    // Individual telegrams for other addresses are ignored.
    if (frame->destination == application.address)
        handleTransport(frame->source, frame->tpdu, out);
}

void SimulatedModule::Impl::handleTransport(unsigned short source, const Bytes& tpdu, std::vector<Outgoing>& out)
{
    if (tpdu::isUnnumberedData(tpdu)) {
        // With repeatAnswers, the previous answer goes out again ahead of the new one.
        if (faults.repeatAnswers && lastAnswer)
            out.push_back({telegram(source, false, *lastAnswer, true), true});
        serve(source, false, false, tpdu, out);
        return;
    }
    const bool fromPartner = connection.open && source == connection.partner;
    if (tpdu.size() == 1 && tpdu[0] == tpdu::Connect) {
        // The partner connecting again starts the connection afresh; anyone else is turned away.
        if (!connection.open || fromPartner) {
            // disconnectBeforeConnect sends a Disconnect yet still opens the connection.
            if (strikes(faults.disconnectBeforeConnect))
                control(source, tpdu::Disconnect, out);
            connect(source);
        } else {
            control(source, tpdu::Disconnect, out);
        }
        return;
    }
    if (tpdu.size() == 1 && tpdu[0] == tpdu::Disconnect) {
        // A Disconnect from anyone but the partner is ignored without reply.
        if (fromPartner)
            disconnect(false, out);
        return;
    }
    // Other TPDUs are dropped silently.
    if (!tpdu::isConnectedData(tpdu) && !tpdu::isAck(tpdu) && !tpdu::isNak(tpdu))
        return;
    // Numbered data, ACK or NAK from a non-partner, or with no connection open, is answered with a
    // Disconnect.
    if (!fromPartner) {
        control(source, tpdu::Disconnect, out);
        return;
    }
    // Any accepted partner telegram restarts the idle timeout.
    connection.idleDeadline = Clock::now() + idleTimeout;
    if (tpdu::isConnectedData(tpdu))
        handleConnectedData(tpdu, out);
    else if (tpdu::isAck(tpdu))
        handleAck(tpdu, out);
    else
        handleNak(tpdu, out);
}

void SimulatedModule::Impl::handleConnectedData(const Bytes& tpdu, std::vector<Outgoing>& out)
{
    const unsigned char sequence = tpdu::sequenceOf(tpdu);
    // Every request is NAKed, nothing is served and the receive sequence stays put.
    if (faults.nakRequests) {
        control(connection.partner, tpdu::nak(sequence), out);
        return;
    }
    const bool expected = sequence == connection.receiveSequence;
    // One below the expected number mod 16: with receiveSequence 0, sequence 15 counts as
    // repeated.
    const bool repeated = sequence == ((connection.receiveSequence + 15) & 0x0F);
    if (!expected && !repeated) {
        control(connection.partner, tpdu::nak(sequence), out);
        return;
    }
    // The repeated answer is queued on the connection, so it goes out before this request's
    // answer.
    if (expected && faults.repeatAnswers && lastAnswer) {
        connection.outgoing.push_back(*lastAnswer);
        sendNextConnected(out);
    }
    if (expected && strikes(faults.disconnectInsteadOfAck)) {
        // Carried out at the connection's level; its answer goes with the connection.
        const unsigned short partner = connection.partner;
        // The answer goes into a discarded list because the connection closes right after.
        std::vector<Outgoing> gone;
        if (!faults.notCarriedOut)
            serve(partner, true, false, tpdu, gone);
        disconnect(true, out);
        // The late ACK is a control entry with connected false, so forgetConnection keeps it and
        // it reaches the partner after the Disconnect.
        if (faults.lateAck)
            delayed.push_back({Clock::now() + *faults.lateAck, partner, false, false, {tpdu::ack(sequence)}, true});
        deaf = faults.deafAfterDisconnect;
        return;
    }
    if (expected && strikes(faults.disconnectAheadOfAck))
        control(connection.partner, tpdu::Disconnect, out);
    const bool answerFirst = expected && faults.answerAheadOfAck;
    if (expected) {
        // Only an expected request advances the sequence and is served; a repeated one is just
        // acknowledged again.
        connection.receiveSequence = static_cast<unsigned char>((sequence + 1) & 0x0F);
        if (answerFirst)
            serve(connection.partner, true, false, tpdu, out);
    }
    // A repeated request was executed already: its acknowledgement got lost, so only that is sent again.
    if (!strikes(faults.dropAcks))
        control(faults.ackDestination.value_or(connection.partner), tpdu::ack(sequence), out);
    // Normally the answer follows the ACK; answerAheadOfAck already served it before the ACK.
    if (expected && !answerFirst)
        serve(connection.partner, true, false, tpdu, out);
}

void SimulatedModule::Impl::handleAck(const Bytes& tpdu, std::vector<Outgoing>& out)
{
    // An ACK when none is awaited, or with the wrong sequence, closes the connection with a
    // Disconnect.
    if (!connection.awaitingAck || tpdu::sequenceOf(tpdu) != connection.sendSequence) {
        disconnect(true, out);
        return;
    }
    connection.outgoing.pop_front();
    connection.awaitingAck = false;
    // Wraps mod 16: 15 becomes 0.
    connection.sendSequence = static_cast<unsigned char>((connection.sendSequence + 1) & 0x0F);
    sendNextConnected(out);
}

void SimulatedModule::Impl::handleNak(const Bytes& tpdu, std::vector<Outgoing>& out)
{
    // A NAK is also fatal once three repetitions have been used.
    if (!connection.awaitingAck || tpdu::sequenceOf(tpdu) != connection.sendSequence
        || connection.repetitions >= MaxRepetitions) {
        disconnect(true, out);
        return;
    }
    ++connection.repetitions;
    // Resends the same front answer with the same sequence.
    transmitConnected(out);
}

void SimulatedModule::Impl::handleTimers(std::vector<Outgoing>& out)
{
    const Clock::time_point now = Clock::now();
    if (connection.open && connection.awaitingAck && now >= connection.ackDeadline) {
        // Up to three resends, four transmissions in all, before the connection is dropped.
        if (connection.repetitions < MaxRepetitions) {
            ++connection.repetitions;
            transmitConnected(out);
        } else {
            disconnect(true, out);
        }
    }
    // An ack-timeout disconnect above already cleared open, so no second Disconnect follows.
    if (connection.open && now >= connection.idleDeadline)
        disconnect(true, out);

    // In due order, so two delayed answers keep theirs.
    std::stable_sort(delayed.begin(), delayed.end(), [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
    while (!delayed.empty() && delayed.front().due <= now) {
        // Copied before erase, because erase invalidates the front element.
        const Delayed answer = std::move(delayed.front());
        delayed.erase(delayed.begin());
        release(answer, out);
    }
}

void SimulatedModule::Impl::serve(
    unsigned short source, bool connected, bool broadcast, const Bytes& tpdu, std::vector<Outgoing>& out)
{
    // The request is swallowed: no answer, no execution.
    if (faults.ignorePropertyReads && tpdu::apciOf(tpdu) == PropertyValueReadApci)
        return;
    Bytes apdu = tpdu;
    // Clears the transport bits and keeps the two APCI bits, so 0x43 becomes 0x03.
    apdu[0] &= 0x03;
    // Connectionless requests are served at the free level.
    const unsigned char level = connected ? connection.level : application.freeLevel;
    const ModuleApplication::Outcome outcome = application.serve(apdu, level, broadcast);
    // A granted level sticks only to the connection.
    if (outcome.granted && connected)
        connection.level = *outcome.granted;
    // A restart ends the connection without sending a Disconnect.
    if (outcome.restart && connection.open)
        disconnect(false, out);
    if (!outcome.answer)
        return;
    Delayed answer{Clock::now() + faults.answerDelay, source, connected, outcome.broadcastAnswer, *outcome.answer};
    // Spoiled before the drop check, so a dropped answer still consumes its dropAnswers count.
    spoil(answer.apdu, faults);
    if (strikes(faults.dropAnswers))
        return;
    // Only a positive delay queues the answer; zero sends it in this pass.
    if (faults.answerDelay.count() > 0)
        delayed.push_back(std::move(answer));
    else
        release(answer, out);
}

void SimulatedModule::Impl::release(const Delayed& answer, std::vector<Outgoing>& out)
{
    // A late ACK goes out as a control telegram and does not become lastAnswer.
    if (answer.control) {
        control(answer.destination, answer.apdu.at(0), out);
        return;
    }
    // Recorded before sending, even if a connected answer is then discarded because its connection
    // has closed.
    lastAnswer = answer.apdu;
    if (answer.broadcast) {
        out.push_back({telegram(0, true, answer.apdu, true), true});
    } else if (!answer.connected) {
        out.push_back({telegram(answer.destination, false, answer.apdu, true), true});
    } else if (connection.open) {
        connection.outgoing.push_back(answer.apdu);
        sendNextConnected(out);
    }
}

void SimulatedModule::Impl::connect(unsigned short partner)
{
    // A fresh Connection resets both sequences to 0 and empties the answer queue.
    connection = Connection{};
    connection.open = true;
    connection.partner = partner;
    connection.level = application.freeLevel;
    connection.idleDeadline = Clock::now() + idleTimeout;
    forgetConnection();
}

void SimulatedModule::Impl::disconnect(bool notifyPartner, std::vector<Outgoing>& out)
{
    // Sent to the old partner before the reset clears it.
    if (notifyPartner)
        control(connection.partner, tpdu::Disconnect, out);
    connection = Connection{};
    connection.level = application.freeLevel;
    forgetConnection();
}

void SimulatedModule::Impl::forgetConnection()
{
    // Only connected answers go; connectionless and control entries stay due.
    delayed.erase(
        std::remove_if(delayed.begin(), delayed.end(), [](const Delayed& answer) { return answer.connected; }),
        delayed.end());
}

void SimulatedModule::Impl::sendNextConnected(std::vector<Outgoing>& out)
{
    // One numbered answer in flight at a time; the rest wait in the queue.
    if (!connection.open || connection.awaitingAck || connection.outgoing.empty())
        return;
    connection.awaitingAck = true;
    connection.repetitions = 0;
    transmitConnected(out);
}

void SimulatedModule::Impl::transmitConnected(std::vector<Outgoing>& out)
{
    const unsigned char sequence
        = static_cast<unsigned char>((connection.sendSequence + (faults.wrongAnswerSequence ? 1 : 0)) & 0x0F);
    out.push_back(
        {telegram(connection.partner, false, tpdu::connected(sequence, connection.outgoing.front()), true), true});
    const Clock::time_point now = Clock::now();
    connection.ackDeadline = now + ackTimeout;
    connection.idleDeadline = now + idleTimeout;
}

void SimulatedModule::Impl::control(unsigned short destination, unsigned char tpci, std::vector<Outgoing>& out) const
{
    // Control telegrams skip the tamper fault and the answerSource change.
    out.push_back({telegram(destination, false, {tpci}, false), false});
}

Bytes SimulatedModule::Impl::telegram(unsigned short destination, bool group, const Bytes& tpdu, bool answer) const
{
    // answerSource replaces the sender of answers only.
    const unsigned short source = answer && faults.answerSource ? *faults.answerSource : application.address;
    return CemiLData::make(CemiLData::Indication, source, destination, group, tpdu).encode();
}

void SimulatedModule::Impl::transmitAll(std::vector<Outgoing>& out)
{
    if (out.empty())
        return;
    // Held for the whole batch, so setTransmit waits until it ends.
    std::lock_guard<std::mutex> transmitLock(transmitMutex);
    std::function<bool(Bytes&)> tamper;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied once per batch, so changing the faults mid-batch does not affect it.
        tamper = faults.tamperAnswer;
        delay = faults.transmitDelay;
    }
    for (Outgoing& outgoing : out) {
        // tamper may edit the telegram in place; returning false drops it unjournaled.
        if (outgoing.answer && tamper && !tamper(outgoing.telegram))
            continue;
        // The delay comes before each telegram, including the first.
        std::this_thread::sleep_for(delay);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Journaled before transmit, so waitForSent can succeed before delivery has finished.
            journal.push_back({false, outgoing.telegram});
        }
        changed.notify_all();
        // transmit changes only under both locks, so reading it under the transmit lock is safe.
        if (transmit)
            transmit(outgoing.telegram);
    }
}

Clock::time_point SimulatedModule::Impl::nextDeadline() const
{
    // Stays at max when nothing is pending; run then waits without a timeout.
    Clock::time_point next = Clock::time_point::max();
    if (connection.open) {
        next = std::min(next, connection.idleDeadline);
        if (connection.awaitingAck)
            next = std::min(next, connection.ackDeadline);
    }
    for (const Delayed& answer : delayed)
        next = std::min(next, answer.due);
    return next;
}

// The module's interface: each call takes the lock for its moment.

SimulatedModule::SimulatedModule(unsigned short individualAddress)
    : _impl(std::make_unique<Impl>(individualAddress))
{
}

SimulatedModule::~SimulatedModule()
{
    std::function<void()> detach;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        // The callback is taken out under the lock and run after release, so it may call back into
        // the module.
        detach.swap(_impl->detach);
    }
    if (detach)
        detach();
}

void SimulatedModule::setDetach(std::function<void()> detach)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->detach = std::move(detach);
}

void SimulatedModule::setTransmit(std::function<void(const Bytes&)> transmit)
{
    // Locks in the same order as transmitAll, first transmitMutex then mutex, and so waits for a
    // batch under way.
    std::lock_guard<std::mutex> transmitLock(_impl->transmitMutex);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->transmit = std::move(transmit);
}

void SimulatedModule::receive(const Bytes& cemiLData)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        // Dropped before the journal, so the module leaves no trace of it.
        if (_impl->faults.loseConnectedData && isConnectedDataTelegram(cemiLData))
            return;
        // The telegram acknowledges chose to lose is dropped once and the mark cleared.
        if (_impl->lostOnTheLine && *_impl->lostOnTheLine == cemiLData) {
            _impl->lostOnTheLine.reset();
            return;
        }
        _impl->journal.push_back({true, cemiLData});
        _impl->inbox.push_back(cemiLData);
    }
    _impl->changed.notify_all();
}

bool SimulatedModule::acknowledges(const Bytes& cemiLData) const
{
    const std::optional<CemiLData> frame = CemiLData::parse(cemiLData);
    // Unparsable frames and other message codes are not acknowledged.
    if (!frame || (frame->messageCode != CemiLData::Request && frame->messageCode != CemiLData::Indication))
        return false;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (_impl->faults.refuseLinkAck || (_impl->faults.loseConnectedData && tpdu::isConnectedData(frame->tpdu)))
        return false;
    const std::optional<unsigned short>& lostApci = _impl->faults.loseOnlyApci;
    // Only connected data to this module, and with loseOnlyApci only that APCI, uses up a
    // loseNextConnectedData count.
    if (tpdu::isConnectedData(frame->tpdu) && frame->destination == _impl->application.address
        && (!lostApci || tpdu::apciOf(frame->tpdu) == *lostApci) && strikes(_impl->faults.loseNextConnectedData)) {
        // receive, which the attachment calls next with the same telegram, drops it.
        _impl->lostOnTheLine = cemiLData;
        return false;
    }
    // Every group telegram is acknowledged; an individual one only for this module's address.
    return frame->isGroup() || frame->destination == _impl->application.address;
}

unsigned short SimulatedModule::getIndividualAddress() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->application.address;
}

void SimulatedModule::setIndividualAddress(unsigned short individualAddress)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.address = individualAddress;
}

void SimulatedModule::setMaskVersion(unsigned short maskVersion)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.maskVersion = maskVersion;
}

unsigned short SimulatedModule::getMaskVersion() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->application.maskVersion;
}

void SimulatedModule::setKey(unsigned char level, unsigned int key)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.keys[level] = key;
}

unsigned int SimulatedModule::getKey(unsigned char level) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const auto found = _impl->application.keys.find(level);
    // A level with no key reads as 0.
    return found == _impl->application.keys.end() ? 0 : found->second;
}

void SimulatedModule::setKeysFixed(bool fixed)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.keysFixed = fixed;
}

void SimulatedModule::setFreeLevel(unsigned char level)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.freeLevel = level;
    // An open connection keeps the level it was granted.
    if (!_impl->connection.open)
        _impl->connection.level = level;
}

unsigned char SimulatedModule::getConnectionLevel() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->connection.open ? _impl->connection.level : _impl->application.freeLevel;
}

void SimulatedModule::setProperty(
    unsigned char objectIndex, unsigned char propertyId, const Bytes& value, unsigned int elementSize, bool writable)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // operator[] creates a missing property, leaving its description fields at their defaults.
    store(_impl->application.properties[{objectIndex, propertyId}], value, elementSize, writable);
}

void SimulatedModule::setPropertyDescription(unsigned char objectIndex, unsigned char propertyId, unsigned char type,
    unsigned short maxElements, unsigned char readLevel, unsigned char writeLevel)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    describe(_impl->application.properties[{objectIndex, propertyId}], type, maxElements, readLevel, writeLevel);
}

void SimulatedModule::removeProperty(unsigned char objectIndex, unsigned char propertyId)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.properties.erase({objectIndex, propertyId});
}

Bytes SimulatedModule::getProperty(unsigned char objectIndex, unsigned char propertyId) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const ModuleApplication::Property* property = _impl->application.findProperty(objectIndex, propertyId);
    // A missing property reads as empty.
    return property ? property->value : Bytes{};
}

void SimulatedModule::setObjectType(unsigned char objectIndex, unsigned short objectType)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.objectTypes[objectIndex] = objectType;
}

void SimulatedModule::setExtProperty(unsigned short objectType, unsigned short objectInstance,
    unsigned short propertyId, const Bytes& value, unsigned int elementSize, bool writable)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const unsigned char objectIndex = _impl->application.objectFor(objectType, objectInstance);
    store(_impl->application.properties[{objectIndex, propertyId}], value, elementSize, writable);
}

void SimulatedModule::setExtPropertyDescription(unsigned short objectType, unsigned short objectInstance,
    unsigned short propertyId, unsigned char type, unsigned short maxElements, unsigned char readLevel,
    unsigned char writeLevel)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const unsigned char objectIndex = _impl->application.objectFor(objectType, objectInstance);
    describe(_impl->application.properties[{objectIndex, propertyId}], type, maxElements, readLevel, writeLevel);
}

Bytes SimulatedModule::getExtProperty(
    unsigned short objectType, unsigned short objectInstance, unsigned short propertyId) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // findObject is used here, so a missing object reads as empty.
    const std::optional<unsigned char> objectIndex = _impl->application.findObject(objectType, objectInstance);
    const ModuleApplication::Property* property
        = objectIndex ? _impl->application.findProperty(*objectIndex, propertyId) : nullptr;
    return property ? property->value : Bytes{};
}

void SimulatedModule::setExtPropertyDpt(unsigned short objectType, unsigned short objectInstance,
    unsigned short propertyId, unsigned short mainDpt, unsigned short subDpt)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const unsigned char objectIndex = _impl->application.objectFor(objectType, objectInstance);
    // Only the DPT fields are set; value and description are left as they are.
    ModuleApplication::Property& property = _impl->application.properties[{objectIndex, propertyId}];
    property.mainDpt = mainDpt;
    property.subDpt = subDpt;
}

void SimulatedModule::setFunctionProperty(unsigned char objectIndex, unsigned char propertyId, FunctionHandler handler)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.functions[{objectIndex, propertyId}] = std::move(handler);
}

void SimulatedModule::setExtFunctionProperty(
    unsigned short objectType, unsigned short objectInstance, unsigned short propertyId, FunctionHandler handler)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const unsigned char objectIndex = _impl->application.objectFor(objectType, objectInstance);
    _impl->application.functions[{objectIndex, propertyId}] = std::move(handler);
}

void SimulatedModule::setMemory(unsigned short address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.writeMemory(address, bytes);
}

Bytes SimulatedModule::getMemory(unsigned short address, unsigned int size) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->application.readMemory(address, size);
}

void SimulatedModule::setMemoryAccess(unsigned char readLevel, unsigned char writeLevel)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.memoryReadLevel = readLevel;
    _impl->application.memoryWriteLevel = writeLevel;
}

void SimulatedModule::setVerifyMode(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.verifyMode = on;
}

void SimulatedModule::setProgrammingMode(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->application.programmingMode = on;
}

bool SimulatedModule::getProgrammingMode() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->application.programmingMode;
}

unsigned int SimulatedModule::getRestartCount() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->application.restarts;
}

void SimulatedModule::setFaults(const Faults& faults)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->faults = faults;
        // Clears a deafness left by deafAfterDisconnect.
        _impl->deaf = false;
    }
    _impl->changed.notify_all();
}

Faults SimulatedModule::getFaults() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->faults;
}

std::vector<JournalEntry> SimulatedModule::getJournal() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->journal;
}

void SimulatedModule::clearJournal()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->journal.clear();
}

bool SimulatedModule::waitForJournal(
    const std::function<bool(const std::vector<JournalEntry>&)>& condition, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(_impl->mutex);
    // The condition runs under the mutex; the result is false if it does not hold by the timeout.
    return _impl->changed.wait_for(lock, timeout, [&] { return condition(_impl->journal); });
}

bool SimulatedModule::waitForSent(std::size_t n, std::chrono::milliseconds timeout) const
{
    return waitForJournal(
        [n](const std::vector<JournalEntry>& journal) {
            // Counts sent entries only.
            return static_cast<std::size_t>(std::count_if(
                       journal.begin(), journal.end(), [](const JournalEntry& entry) { return !entry.received; }))
                >= n;
        },
        timeout);
}

bool SimulatedModule::waitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(_impl->mutex);
    return _impl->changed.wait_for(lock, timeout, [this] { return _impl->idle(); });
}

void SimulatedModule::setTimeouts(std::chrono::milliseconds ackTimeout, std::chrono::milliseconds idleTimeout)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->ackTimeout = ackTimeout;
        // Only deadlines set after this use the new values; the notify makes the worker recompute
        // its wait.
        _impl->idleTimeout = idleTimeout;
    }
    _impl->changed.notify_all();
}

bool SimulatedModule::isConnected() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->connection.open;
}

unsigned short SimulatedModule::getConnectionPartner() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // 0 when no connection has been opened or after it closed, because the reset clears the
    // partner.
    return _impl->connection.partner;
}

}  // namespace talvo::test
