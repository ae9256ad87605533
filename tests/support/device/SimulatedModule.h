// SimulatedModule: a KNX device for tests that speaks the real telegrams on the bus.
//
// It models what a KNX module does as a bus device, independently of any client code: the server
// side of the connection-oriented transport layer (T_Connect, T_Disconnect, numbered
// T_Data_Connected with T_ACK/T_NAK, its own numbered answers repeated when unacknowledged, the
// idle close), connectionless requests (T_Data_Individual) and the broadcast individual-address
// read, and the management services behind them: device descriptor, authorize and key write,
// property value/description (also the extended ones), function property command/state read,
// memory read/write, individual address read in programming mode.
//
// The module knows nothing of how it is reached: an attachment (ModuleBus in-process, or a tunnel
// endpoint) hands it every telegram on the bus as cEMI L_Data (any message code) through receive,
// asks acknowledges() for the link-layer acknowledgement, and puts the module's own telegrams on the
// bus through the transmit function (cEMI L_Data.ind, source = the module's address).
//
// Transport layer, as a KNX server: T_Connect opens the connection (from the partner again: starts
// it afresh; from anyone else: T_Disconnect to them); T_Data_Connected with the expected number is
// acknowledged, then executed, its repetition (the number before) only acknowledged again, any other
// number refused with T_NAK; data, T_ACK or T_NAK from a device that is not the partner get a
// T_Disconnect. The module's own answers are numbered, one in flight at a time; T_NAK of it or no
// T_ACK within the ack time-out repeats it up to three times, then the module disconnects; a T_ACK
// or T_NAK with the wrong number disconnects at once; no traffic within the idle time-out closes
// the connection with T_Disconnect. A_Restart ends the connection without a word.
//
// Telegrams are handled on a thread of the module's own, which also runs the transport-layer timers;
// transmit is called from that thread without the module's lock held (never from inside receive).
//
// Access levels: 0 is the most privileged. A connection starts at the free level (default 15) and
// A_Authorize_Request raises it to the best level whose key matches; it falls back on disconnect.
// Connectionless requests always run at the free level. A property or memory access is allowed when
// the current level is at most the access level required (0..15).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvo::test {

// Fault switches of a SimulatedModule; all off by default.
struct Faults
{
    // A count for every telegram / answer that the fault applies to.
    static constexpr unsigned int Always = ~0u;

    // The next n T_ACKs of the module are left out (the request is still executed).
    unsigned int dropAcks = 0;
    // The next n application answers are left out (connected or connectionless; the T_ACK is sent).
    unsigned int dropAnswers = 0;
    // A_PropertyValue_Read requests are taken (on a connection acknowledged) and never answered, as
    // by a module without property services; every other request is served as usual.
    bool ignorePropertyReads = false;
    // Application answers go out this much later than they would (T_ACKs are not delayed).
    std::chrono::milliseconds answerDelay{0};
    // Application answers carry this source address instead of the module's own.
    std::optional<unsigned short> answerSource;
    // The count field of property (also extended) and memory answers is one more than it should be
    // (the data stays).
    bool wrongCount = false;
    // Every data byte of property (also extended), memory, descriptor and function property answers
    // (those after the return code) is inverted.
    bool wrongData = false;
    // A memory answer carries one data byte more than its count says.
    bool memoryLengthMismatch = false;
    // The module's link layer acknowledges nothing (its sender gets a negative L_Data.con); what it
    // receives is still handled.
    bool refuseLinkAck = false;
    // T_Data_Connected requests are answered with T_NAK instead of T_ACK (and not executed).
    bool nakRequests = false;
    // The module's numbered answers carry the wrong sequence number (one more than the right one).
    bool wrongAnswerSequence = false;
    // Every request is first answered with the module's previous application answer once more,
    // before anything else the module sends for it: on a connection as a numbered telegram of its
    // own ahead of the request's T_ACK, connectionless ahead of the new answer.
    bool repeatAnswers = false;
    // The next n T_Connects are taken only after the module sent their sender a T_Disconnect, as
    // when its idle close of an earlier connection with that partner crossed the T_Connect.
    unsigned int disconnectBeforeConnect = 0;
    // T_Data_Connected telegrams to the module are lost on the line: its link acknowledges none of
    // them (the sender gets a negative L_Data.con) and the module never receives them.
    bool loseConnectedData = false;
    // The next n T_Data_Connected telegrams to the module are lost the same way (an attachment that
    // asks acknowledges() for each telegram, as ModuleLine does); with loseOnlyApci, only those of
    // that application service (10-bit APCI) count and are lost.
    unsigned int loseNextConnectedData = 0;
    std::optional<unsigned short> loseOnlyApci;
    // Each telegram of the module reaches the line this much later, while the module handles
    // nothing else (as on a busy line): what it sent before it took a telegram may arrive well
    // after that telegram.
    std::chrono::milliseconds transmitDelay{0};
    // The next n connection-oriented requests are carried out, but the module ends the connection
    // with T_Disconnect in place of their T_ACK (their answers go with the connection).
    unsigned int disconnectInsteadOfAck = 0;
    // With disconnectInsteadOfAck: the T_ACK left out still reaches the line this much later, as a
    // late T_ACK of an earlier connection with the module would.
    std::optional<std::chrono::milliseconds> lateAck;
    // With disconnectInsteadOfAck: the module had ended the connection before the request came and
    // does not carry it out.
    bool notCarriedOut = false;
    // With disconnectInsteadOfAck: the module then hears nothing more (it went away), so nothing
    // answers what comes after its T_Disconnect.
    bool deafAfterDisconnect = false;
    // The next n connection-oriented requests are carried out on the connection, and a T_Disconnect
    // goes out ahead of their T_ACK, as when the module's idle close of an earlier connection
    // crossed the T_Connect and reached the line only now; the connection stays open.
    unsigned int disconnectAheadOfAck = 0;
    // The module's T_ACKs go to this address instead of the request's sender, as a late T_ACK to the
    // address a tunnel had before it was opened again.
    std::optional<unsigned short> ackDestination;
    // On a connection, a request's answer goes out ahead of its T_ACK.
    bool answerAheadOfAck = false;
    // Last word on every application answer before it leaves (cEMI L_Data.ind bytes); return false to
    // drop it. Runs on the module's thread without its lock, so it may call the module's getters.
    std::function<bool(std::vector<unsigned char>& telegram)> tamperAnswer;
};

// One telegram the module received (as handed to receive) or sent (as given to transmit).
struct JournalEntry
{
    bool received = false;
    std::vector<unsigned char> bytes;  // cEMI L_Data
};

class SimulatedModule
{
public:
    using Bytes = std::vector<unsigned char>;
    // The answer to a function property command or state read for one property: return code and
    // data, as the bytes after object index and property id of A_FunctionPropertyStateResponse.
    // command: true for A_FunctionPropertyCommand, false for A_FunctionPropertyStateRead.
    using FunctionHandler = std::function<Bytes(bool command, const Bytes& data)>;

    explicit SimulatedModule(unsigned short individualAddress);
    ~SimulatedModule();
    SimulatedModule(const SimulatedModule&) = delete;
    SimulatedModule& operator=(const SimulatedModule&) = delete;

    // The attachment hands every telegram on the bus (cEMI L_Data, any message code) to receive;
    // the module puts its own telegrams on the bus through the transmit function (cEMI L_Data.ind
    // form, source = its address). receive only queues the telegram; the module's thread handles it.
    void setTransmit(std::function<void(const Bytes&)> transmit);
    void receive(const Bytes& cemiLData);
    // The attachment's way to let go: called from the module's destructor, before anything of the
    // module stops, so a module that goes first leaves its attachment cleanly.
    void setDetach(std::function<void()> detach);
    // Whether the module's link layer acknowledges this telegram: addressed to the module, or a
    // group/broadcast telegram (false => negative L_Data.con for the sender when no other device
    // acknowledges).
    bool acknowledges(const Bytes& cemiLData) const;

    unsigned short getIndividualAddress() const;
    // Changes the module's address (as A_IndividualAddress_Write does in programming mode).
    void setIndividualAddress(unsigned short individualAddress);
    void setMaskVersion(unsigned short maskVersion);  // device descriptor type 0
    unsigned short getMaskVersion() const;
    // Authorize: the key of an access level (0..14; the free level needs none).
    void setKey(unsigned char level, unsigned int key);
    unsigned int getKey(unsigned char level) const;
    // Fixed keys: every A_Key_Write is refused (level 0xFF), also at a level the connection may set.
    void setKeysFixed(bool fixed);
    // The level a connection starts at and connectionless requests run at (default 15).
    void setFreeLevel(unsigned char level);
    // The current level of the open connection (the free level when none is open).
    unsigned char getConnectionLevel() const;

    // Property by object index and PID; elementSize bytes per element (0: one element of the whole
    // value); writable. A property without description has type 0, its element count as maximum and
    // access levels 15/15 (open to all).
    void setProperty(unsigned char objectIndex, unsigned char propertyId, const Bytes& value, unsigned int elementSize,
        bool writable = true);
    // Description type (PDT), maximal element count and read/write access levels; creates an empty
    // property (element size 1) when none exists yet.
    void setPropertyDescription(unsigned char objectIndex, unsigned char propertyId, unsigned char type,
        unsigned short maxElements, unsigned char readLevel, unsigned char writeLevel);
    void removeProperty(unsigned char objectIndex, unsigned char propertyId);
    // The value, empty when the property does not exist.
    Bytes getProperty(unsigned char objectIndex, unsigned char propertyId) const;

    // The interface object type of an object index (for the extended property services, which name
    // objects by type and instance; the instance counts the objects of one type in index order from 1).
    void setObjectType(unsigned char objectIndex, unsigned short objectType);
    // Extended properties: by object type, instance and 12-bit PID. The object is created at the next
    // free object index when no object of that type and instance exists.
    void setExtProperty(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
        const Bytes& value, unsigned int elementSize, bool writable = true);
    void setExtPropertyDescription(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
        unsigned char type, unsigned short maxElements, unsigned char readLevel, unsigned char writeLevel);
    Bytes getExtProperty(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId) const;
    // The datapoint type an extended description reports (0.0 unless set).
    void setExtPropertyDpt(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
        unsigned short mainDpt, unsigned short subDpt);

    // A function property (answers A_FunctionPropertyCommand and A_FunctionPropertyStateRead, and by
    // object type and instance the extended forms). The handler runs on the module's thread with the
    // module's lock held: it must not call the module. Without a function property the answer holds
    // no return code (extended: return code 0xFD).
    void setFunctionProperty(unsigned char objectIndex, unsigned char propertyId, FunctionHandler handler);
    void setExtFunctionProperty(
        unsigned short objectType, unsigned short objectInstance, unsigned short propertyId, FunctionHandler handler);

    void setMemory(unsigned short address, const Bytes& bytes);
    Bytes getMemory(unsigned short address, unsigned int size) const;
    // Access levels of memory read and write (default 15/15).
    void setMemoryAccess(unsigned char readLevel, unsigned char writeLevel);
    // Verify mode: A_Memory_Write is answered with A_Memory_Response (the read-back); off by default.
    void setVerifyMode(bool on);

    void setProgrammingMode(bool on);
    bool getProgrammingMode() const;
    // How many A_Restart requests arrived (a restart also closes the connection).
    unsigned int getRestartCount() const;

    // Fault switches (all off by default). The counted faults count down as they strike.
    void setFaults(const Faults& faults);
    Faults getFaults() const;

    // Every telegram the module received and sent, in order (for checks).
    std::vector<JournalEntry> getJournal() const;
    void clearJournal();
    // Waits (at most the timeout) until the journal satisfies the condition; true when it does.
    bool waitForJournal(const std::function<bool(const std::vector<JournalEntry>&)>& condition,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the module has sent n telegrams since the last clearJournal.
    bool waitForSent(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until every received telegram has been handled (nothing queued, nothing in work).
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Transport-layer timing (defaults 3 s ack wait, 6 s idle close) so tests need not wait seconds.
    void setTimeouts(std::chrono::milliseconds ackTimeout, std::chrono::milliseconds idleTimeout);
    // Whether a transport-layer connection is open, and to whom.
    bool isConnected() const;
    unsigned short getConnectionPartner() const;

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace talvo::test
