// ScriptedInterface: a KNX interface device for tests, as the transport below a KNX port.
//
// It is a QueueConnector: what the port sends (txImpl) is queued for a script thread of its own,
// which answers with the telegrams a real interface sends, in the wire form of the protocol it
// currently speaks (cEMI, EMI1 or EMI2), and reports them through notifyRx (so a port listens on
// its received-packet signal). Behind the script sits a small device: cEMI interface-object
// properties, EMI1/EMI2 memory, EMI2 device-object properties with the load state of the address
// table, the mask version and the EMI2 layer.
//
//   cEMI: M_PropRead/M_PropWrite (properties keyed by object type and PID), L_Data.req -> .con
//   EMI1: PC_GetValue/PC_SetValue on the memory, L_Data.req -> .con
//   EMI2: T_Connect/T_Disconnect, T_Data_Connected with memory, property value, device descriptor
//         and restart PDUs (properties keyed by object index and PID), PEI_Switch, PEI_Identify,
//         L_Data.req -> .con
//
// A cEMI interface can also stand on a bus (setBus): each L_Data.req goes to the bus with the
// interface's individual address as source when the port left it 0, and the L_Data.con tells
// whether some device on the bus acknowledged it; indicate brings a telegram of the bus to the port
// as L_Data.ind.
//
// Switches make it stay silent, answer late, ignore writes, or answer wrongly (setTamper rewrites
// the answers to a request before they go out), and fail single requests (setFailures): refuse to
// take one, or keep a cEMI L_Data.req off the bus and confirm it negatively or not at all. Every
// request and answer is kept in a journal in the order it passed the wire, for checks of what was
// sent and of how exchanges interleave.
#pragma once

#include "connector/QueueConnector.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace talvo::test {

class ScriptedInterface : public vormek::connector::QueueConnector
{
public:
    using Bytes = std::vector<unsigned char>;

    // One telegram the interface sends; a transport answer is reported as an access
    // TransportPacket (the EMI2 reset after a restart), any other as a KnxPacket.
    struct Answer
    {
        Bytes bytes;
        bool transport = false;
    };

    struct JournalEntry
    {
        bool request;  // false: an answer
        Bytes bytes;
    };

    // The bus behind a cEMI interface: takes a telegram the interface sends (cEMI L_Data.req) and
    // returns whether some device acknowledged it.
    using Bus = std::function<bool(const Bytes& telegram)>;

    // Rewrites, adds or removes the answers to one request (wire bytes) before they are sent.
    using Tamper = std::function<void(const Bytes& request, std::vector<Answer>& answers)>;

    // How the interface fails one request of the port.
    enum class Failure
    {
        None,
        // The interface takes nothing: the port's write fails with Poco::IOException.
        WriteError,
        // A cEMI L_Data.req does not go on the bus (no device sees it) and is confirmed negatively.
        NegativeConfirmation,
        // A cEMI L_Data.req does not go on the bus and is never confirmed.
        NoConfirmation,
    };
    // Decides for each request (wire bytes) how the interface fails it, if at all. Runs on the
    // thread of the port's send, without the interface's lock.
    using FailureRule = std::function<Failure(const Bytes& request)>;

    // protocol: 1 EMI1, 2 EMI2, 4 cEMI; the interface supports only it unless told otherwise.
    explicit ScriptedInterface(unsigned int protocol);
    ~ScriptedInterface() override;

    // The protocols the interface offers and the one it speaks; a port's protocol hooks use them.
    unsigned int getSupportedProtocols() const;
    void setSupportedProtocols(unsigned int protocols);
    unsigned int getProtocol() const;
    // Switches the wire protocol, unless protocol changes are refused (the interface keeps its own).
    void writeProtocol(unsigned int protocol);
    void setRefuseProtocolChange(bool refuse);
    // The layers a port may choose (its supported-layers hook); link layer, bus monitor and raw.
    unsigned int getSupportedLayers() const;
    void setSupportedLayers(unsigned int layers);

    // cEMI: object type and PID; EMI2: object index and PID. The value holds every element
    // (elementSize bytes each; 0 means one element of the whole value). A read-only property
    // refuses writes with a negative answer.
    void setProperty(unsigned short object, unsigned char propertyId, const Bytes& value, unsigned int elementSize = 0,
                     bool writable = true);
    void removeProperty(unsigned short object, unsigned char propertyId);
    // The value, empty when the property does not exist.
    Bytes getProperty(unsigned short object, unsigned char propertyId) const;
    void setMemory(unsigned short address, const Bytes& bytes);
    Bytes getMemory(unsigned short address, unsigned int size) const;
    // Where the protocol keeps it: cEMI property (0, 83), EMI1 memory 0x004E, EMI2 device descriptor.
    void setMaskVersion(unsigned short maskVersion);
    // The layer last switched by PEI_Switch (EMI2): 1 link layer, 2 bus monitor, 0 none yet.
    unsigned int getEmi2Layer() const;
    // The EMI2 load state of an object index (0 until a load event).
    unsigned char getLoadState(unsigned char objectIndex) const;

    // Answers nothing at all.
    void setSilent(bool silent);
    // Answers each request only after the delay.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Confirms writes without keeping the value (so the read-back differs).
    void setIgnoreWrites(bool ignore);
    // EMI2: whether A_Restart is confirmed (then the reset telegrams follow).
    void setConfirmRestart(bool confirm);
    void setTamper(Tamper tamper);
    // An empty rule fails nothing (the default).
    void setFailures(FailureRule rule);

    // cEMI: puts every L_Data.req on the bus (in place of the plain positive confirmation), with the
    // interface's individual address as source when the request has source 0; an empty bus takes
    // the interface off the bus again.
    void setBus(Bus bus);
    // The interface's own address (also its cEMI device-object properties 57 and 58).
    void setIndividualAddress(unsigned short address);
    unsigned short getIndividualAddress() const;
    // Reports a telegram of the bus (cEMI L_Data, message code set to L_Data.ind) to the port, after
    // what the interface is answering now; dropped while the interface is closed.
    void indicate(const Bytes& cemiLData);

    std::vector<JournalEntry> getJournal() const;
    std::vector<Bytes> getRequests() const;
    void clearJournal();
    // Waits until n requests have arrived since the last clearJournal.
    bool waitForRequests(std::size_t n) const;

protected:
    void openImpl() override;
    void closeImpl() override;
    void txImpl(vormek::connector::PacketPtr packet) override;

private:
    struct Property
    {
        Bytes value;
        unsigned int elementSize = 0;
        bool writable = true;
    };

    // What the script thread works on: a request of the port, or a bus telegram to indicate.
    struct Pending
    {
        Bytes bytes;
        bool indication = false;
        Failure failure = Failure::None;
    };

    void run();
    Bytes confirmationOnBus(const Bytes& request, std::unique_lock<std::mutex>& lock);
    void stopScript();
    std::vector<Answer> answer(const Bytes& request);
    std::vector<Answer> answerCEmi(const Bytes& request);
    std::vector<Answer> answerEmi1(const Bytes& request);
    std::vector<Answer> answerEmi2(const Bytes& request);
    std::vector<Answer> answerEmi2Data(const Bytes& request);
    Bytes confirmationOf(const Bytes& request) const;
    Property* findProperty(unsigned short object, unsigned char propertyId);
    void storeMemory(unsigned short address, const Bytes& bytes);

    // Guards everything below except the script thread handle.
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::thread _script;
    bool _running = false;
    bool _stopping = false;
    std::deque<Pending> _pending;
    std::vector<JournalEntry> _journal;

    unsigned int _supportedProtocols;
    unsigned int _protocol;
    bool _refuseProtocolChange = false;
    unsigned int _supportedLayers;
    std::map<std::pair<unsigned short, unsigned char>, Property> _properties;
    std::map<unsigned short, unsigned char> _memory;
    unsigned short _maskVersion = 0;
    unsigned int _emi2Layer = 0;
    bool _emi2Connected = false;
    std::map<unsigned char, unsigned char> _loadStates;

    bool _silent = false;
    std::chrono::milliseconds _answerDelay{0};
    bool _ignoreWrites = false;
    bool _confirmRestart = true;
    Tamper _tamper;
    FailureRule _failures;
    Bus _bus;
    unsigned short _individualAddress = 0;
};

}  // namespace talvo::test
