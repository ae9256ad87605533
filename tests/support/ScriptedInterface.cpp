#include "ScriptedInterface.h"

#include "access/core/AccessPacket.h"
#include "knx/Apci.h"
#include "knx/Telegrams.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace talvo::test {

namespace {

using Bytes = ScriptedInterface::Bytes;
using Answer = ScriptedInterface::Answer;

// Values of `_protocol` that select the answering dialect in `answer`.
constexpr unsigned int ProtocolEmi1 = 1;
constexpr unsigned int ProtocolEmi2 = 2;
constexpr unsigned int ProtocolCEmi = 4;

// cEMI property error codes of negative confirmations.
constexpr unsigned char ErrorReadOnly = 5;
constexpr unsigned char ErrorPropertyNotExist = 7;
constexpr unsigned char ErrorIndexRange = 9;

// Where `setMaskVersion` also writes the mask version, so EMI1 memory reads return it.
constexpr unsigned short MaskVersionMemory = 0x004E;
constexpr unsigned char PidLoadStateControl = 5;
constexpr unsigned char PidSerialNumber = 11;
constexpr unsigned char PidSubnetAddress = 57;
constexpr unsigned char PidDeviceAddress = 58;

Bytes encoded(vormek::knx::AbstractFormatter& telegram)
{
    Bytes bytes;
    telegram.encode(bytes);
    return bytes;
}

// Replaces only the message code; the caller must pass a non-empty telegram.
Bytes withCode(Bytes bytes, unsigned char code)
{
    bytes[0] = code;
    return bytes;
}

// The index of control field 1 of a cEMI telegram, after its additional information.
std::size_t controlField(const Bytes& telegram)
{
    // For example, with an additional-info length of 0 the control field is at 2, and with length
    // 3 it is at 5. Callers check the size before using the index.
    return 2 + (telegram.size() > 1 ? telegram[1] : 0);
}

// The cEMI L_Data.con of a telegram; a negative one has the confirm bit of control field 1 set.
Bytes confirmationOfCEmi(const Bytes& telegram, bool positive)
{
    // A positive confirmation is the telegram with only its code changed. The bit is set only when
    // the control field lies inside the telegram.
    Bytes confirmation = withCode(telegram, 0x2E);
    const std::size_t control = controlField(confirmation);
    if (!positive && control < confirmation.size())
        confirmation[control] |= 0x01;
    return confirmation;
}

// An EMI2 T_Data_Connected.ind carrying an application PDU: APCI, the APCI data bits and the
// bytes behind the APCI.
Bytes dataIndication(unsigned short apci, unsigned char apciData, const Bytes& payload)
{
    // Filled in the `emi1::L_Data` layout with code 0x89 and numbered; the APCI data bits are set
    // only for short APCIs.
    vormek::knx::emi1::L_Data indication;
    indication.setMessageCode(0x89);
    indication.setNumbered(true);
    indication.setApci(apci);
    if (vormek::knx::isShortApci(apci))
        indication.setApciData(apciData);
    indication.setPayload(payload);
    return encoded(indication);
}

// The bytes of an A_PropertyValue_Response after its APCI.
Bytes propertyResponse(unsigned char objectIndex, unsigned char propertyId, unsigned char count, const Bytes& data)
{
    // The count goes in the top four bits, and the start index is 1. For example, count 1 gives
    // 0x10 0x01. A count of 0 with no data is the negative response used below.
    Bytes payload{objectIndex, propertyId, static_cast<unsigned char>((count << 4) & 0xF0), 0x01};
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

}  // namespace

// Starts with only the given protocol supported and selected, and with layers 1, 2 and 4.
ScriptedInterface::ScriptedInterface(unsigned int protocol)
    : _supportedProtocols(protocol)
    , _protocol(protocol)
    , _supportedLayers(1 | 2 | 4)
{
}

ScriptedInterface::~ScriptedInterface()
{
    // `stopScript` returns at once when `closeImpl` has already stopped the thread; either way the
    // thread is joined before the members it uses are destroyed.
    close();
    stopScript();
}

unsigned int ScriptedInterface::getSupportedProtocols() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _supportedProtocols;
}

void ScriptedInterface::setSupportedProtocols(unsigned int protocols)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _supportedProtocols = protocols;
}

unsigned int ScriptedInterface::getProtocol() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _protocol;
}

void ScriptedInterface::writeProtocol(unsigned int protocol)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A refused change keeps the old protocol without error, and answers keep following it.
    if (!_refuseProtocolChange)
        _protocol = protocol;
}

void ScriptedInterface::setRefuseProtocolChange(bool refuse)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _refuseProtocolChange = refuse;
}

unsigned int ScriptedInterface::getSupportedLayers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _supportedLayers;
}

void ScriptedInterface::setSupportedLayers(unsigned int layers)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _supportedLayers = layers;
}

void ScriptedInterface::setProperty(unsigned short object, unsigned char propertyId, const Bytes& value,
                                    unsigned int elementSize, bool writable)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces any earlier entry for the same object and property. An `elementSize` of 0 makes the
    // whole value a single element.
    _properties[{object, propertyId}] = Property{value, elementSize, writable};
}

void ScriptedInterface::removeProperty(unsigned short object, unsigned char propertyId)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _properties.erase({object, propertyId});
}

Bytes ScriptedInterface::getProperty(unsigned short object, unsigned char propertyId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _properties.find({object, propertyId});
    // A missing property reads as empty bytes, the same as an empty value.
    return found == _properties.end() ? Bytes{} : found->second.value;
}

void ScriptedInterface::setMemory(unsigned short address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    storeMemory(address, bytes);
}

Bytes ScriptedInterface::getMemory(unsigned short address, unsigned int size) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Bytes bytes;
    for (unsigned int i = 0; i < size; ++i) {
        // The address wraps through the cast: 2 bytes from 0xFFFF read 0xFFFF then 0x0000. Unset
        // bytes read as 0.
        const auto found = _memory.find(static_cast<unsigned short>(address + i));
        bytes.push_back(found == _memory.end() ? 0 : found->second);
    }
    return bytes;
}

void ScriptedInterface::setMaskVersion(unsigned short maskVersion)
{
    // Big-endian. The same value goes into read-only property 83 of object 0 and into memory, so
    // cEMI property reads, EMI1 memory reads and the EMI2 device descriptor all agree.
    const Bytes bytes{static_cast<unsigned char>(maskVersion >> 8), static_cast<unsigned char>(maskVersion & 0xFF)};
    std::lock_guard<std::mutex> lock(_mutex);
    _maskVersion = maskVersion;
    _properties[{0, 83}] = Property{bytes, 0, false};
    storeMemory(MaskVersionMemory, bytes);
}

unsigned int ScriptedInterface::getEmi2Layer() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _emi2Layer;
}

unsigned char ScriptedInterface::getLoadState(unsigned char objectIndex) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _loadStates.find(objectIndex);
    // An object index that was never written reads as 0.
    return found == _loadStates.end() ? 0 : found->second;
}

void ScriptedInterface::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _silent = silent;
}

void ScriptedInterface::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _answerDelay = delay;
}

void ScriptedInterface::setIgnoreWrites(bool ignore)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ignoreWrites = ignore;
}

void ScriptedInterface::setConfirmRestart(bool confirm)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _confirmRestart = confirm;
}

void ScriptedInterface::setTamper(Tamper tamper)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _tamper = std::move(tamper);
}

void ScriptedInterface::setFailures(FailureRule rule)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failures = std::move(rule);
}

void ScriptedInterface::setBus(Bus bus)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bus = std::move(bus);
}

void ScriptedInterface::setIndividualAddress(unsigned short address)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _individualAddress = address;
    // For example, 0x1105 is split into 0x11 under property 57 and 0x05 under property 58; both
    // are writable.
    _properties[{0, PidSubnetAddress}] = Property{{static_cast<unsigned char>(address >> 8)}, 0, true};
    _properties[{0, PidDeviceAddress}] = Property{{static_cast<unsigned char>(address & 0xFF)}, 0, true};
}

unsigned short ScriptedInterface::getIndividualAddress() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _individualAddress;
}

void ScriptedInterface::indicate(const Bytes& cemiLData)
{
    // Dropped, since `withCode` writes byte 0.
    if (cemiLData.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Indications outside an open, running script are dropped, never queued.
        if (!_running || _stopping)
            return;
        // Recoded as 0x29 and marked as an indication, so `run` delivers it without answering.
        _pending.push_back({withCode(cemiLData, 0x29), true});
    }
    _changed.notify_all();
}

std::vector<ScriptedInterface::JournalEntry> ScriptedInterface::getJournal() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _journal;
}

std::vector<Bytes> ScriptedInterface::getRequests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Bytes> requests;
    // Requests only, in the order `txImpl` journaled them.
    for (const JournalEntry& entry : _journal) {
        if (entry.request)
            requests.push_back(entry.bytes);
    }
    return requests;
}

void ScriptedInterface::clearJournal()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _journal.clear();
}

bool ScriptedInterface::waitForRequests(std::size_t n) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // Counts every request journaled since the last `clearJournal`, not only new ones; returns
    // false after 20 seconds.
    return _changed.wait_for(lock, std::chrono::seconds(20), [&] {
        return static_cast<std::size_t>(std::count_if(_journal.begin(), _journal.end(),
                                                      [](const JournalEntry& entry) { return entry.request; })) >= n;
    });
}

void ScriptedInterface::openImpl()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A second open while running does nothing.
    if (_running)
        return;
    // Cleared so that a script reopened after a stop runs.
    _stopping = false;
    _running = true;
    // Started under the lock; `run` locks first, so it waits until `openImpl` returns.
    _script = std::thread([this] { run(); });
}

void ScriptedInterface::closeImpl()
{
    // The script thread is joined before the base closes, so it reports nothing during or after
    // that.
    stopScript();
    QueueConnector::closeImpl();
}

void ScriptedInterface::stopScript()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_running)
            return;
        _stopping = true;
    }
    // Notified and joined without the lock, since `run` needs it to see `_stopping` and leave.
    _changed.notify_all();
    _script.join();
    std::lock_guard<std::mutex> lock(_mutex);
    _running = false;
    // Items still queued are dropped. With `_running` false, a later `openImpl` starts a new
    // thread.
    _pending.clear();
}

void ScriptedInterface::txImpl(vormek::connector::PacketPtr packet)
{
    const Bytes bytes = static_cast<const vormek::connector::Packet&>(*packet).getBuffer();
    FailureRule rule;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Copied under the lock and called without it, so the rule may call the interface's
        // locking setters.
        rule = _failures;
    }
    const Failure failure = rule ? rule(bytes) : Failure::None;
    // A write error throws before journaling, so the request is neither journaled nor answered.
    if (failure == Failure::WriteError)
        throw Poco::IOException("The interface took no telegram");
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Journaled on the caller's thread, so `waitForRequests` sees it before any answer.
        _journal.push_back({true, bytes});
        _pending.push_back({bytes, false, failure});
    }
    _changed.notify_all();
}

void ScriptedInterface::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        // Wakes for a stop or for work; a stop wins over items still pending.
        _changed.wait(lock, [this] { return _stopping || !_pending.empty(); });
        if (_stopping)
            return;
        Pending item = std::move(_pending.front());
        _pending.pop_front();
        if (item.indication) {
            // Journaled before delivery, so the journal shows the indication no later than the
            // port receives it.
            _journal.push_back({false, item.bytes});
            _changed.notify_all();
            lock.unlock();
            notifyRx(std::make_shared<vormek::access::KnxPacket>(item.bytes));
            lock.lock();
            continue;
        }
        const Bytes request = std::move(item.bytes);
        std::vector<Answer> answers;
        // A forced negative confirmation ignores the protocol, `_silent` and the bus.
        if (item.failure == Failure::NegativeConfirmation) {
            answers = {{confirmationOfCEmi(request, false)}};
        } else if (item.failure == Failure::NoConfirmation) {
            // Off the bus and never confirmed.
        } else if (!_silent && _bus && _protocol == ProtocolCEmi && !request.empty() &&
            request[0] == vormek::knx::cemi::L_Data_Req::MessageCode) {
            answers = {{confirmationOnBus(request, lock)}};
            if (_stopping)
                return;
        } else if (!_silent) {
            answers = answer(request);
        }
        // Copied before the lock is released for the tamper, so a tamper that changes these
        // settings affects only later requests.
        const Tamper tamper = _tamper;
        const std::chrono::milliseconds delay = _answerDelay;
        // The tamper may also add answers, even for a request that would get none.
        if (tamper) {
            // The tamper may ask the interface for its state.
            lock.unlock();
            tamper(request, answers);
            lock.lock();
        }
        // The delay ends early only for a stop, and then the thread leaves without reporting the
        // answers. A zero delay skips the wait.
        if (delay.count() > 0 && _changed.wait_for(lock, delay, [this] { return _stopping; }))
            return;
        // Answers are journaled before they are reported, so the journal reads request, then its
        // answers.
        for (const Answer& reply : answers)
            _journal.push_back({false, reply.bytes});
        _changed.notify_all();

        // Reported without the lock: the port's receive path runs from here.
        lock.unlock();
        for (const Answer& reply : answers) {
            // The transport flag selects `TransportPacket`; here only `A_Restart`'s second answer
            // sets it.
            if (reply.transport)
                notifyRx(std::make_shared<vormek::access::TransportPacket>(reply.bytes));
            else
                notifyRx(std::make_shared<vormek::access::KnxPacket>(reply.bytes));
        }
        lock.lock();
    }
}

ScriptedInterface::Bytes ScriptedInterface::confirmationOnBus(const Bytes& request, std::unique_lock<std::mutex>& lock)
{
    // code, additional-info length and info, ctrl1, ctrl2, source (2)...
    Bytes telegram = request;
    const std::size_t control = controlField(telegram);
    // A request too short to hold a source address is confirmed positively without reaching the
    // bus.
    if (telegram.size() < control + 4)
        return withCode(telegram, 0x2E);
    // A source of 0.0 becomes the interface's own address; for example, 0x1105 is written as 11
    // 05.
    if (telegram[control + 2] == 0 && telegram[control + 3] == 0) {
        telegram[control + 2] = static_cast<unsigned char>(_individualAddress >> 8);
        telegram[control + 3] = static_cast<unsigned char>(_individualAddress & 0xFF);
    }
    // Without the lock: the devices on the bus answer through indicate, which takes it.
    const Bus bus = _bus;
    lock.unlock();
    const bool acknowledged = bus(telegram);
    lock.lock();
    // An unacknowledged telegram gets a negative confirmation that carries the filled-in source.
    return confirmationOfCEmi(telegram, acknowledged);
}

std::vector<Answer> ScriptedInterface::answer(const Bytes& request)
{
    // The `answer*` methods read `request[0]` unchecked, so an empty request must stop here.
    if (request.empty())
        return {};
    switch (_protocol) {
    case ProtocolCEmi:
        return answerCEmi(request);
    case ProtocolEmi1:
        return answerEmi1(request);
    case ProtocolEmi2:
        return answerEmi2(request);
    default:
        return {};
    }
}

Bytes ScriptedInterface::confirmationOf(const Bytes& request) const
{
    // EMI1 confirms with 0x4E; cEMI and EMI2 both confirm with 0x2E.
    return withCode(request, _protocol == ProtocolEmi1 ? 0x4E : 0x2E);
}

ScriptedInterface::Property* ScriptedInterface::findProperty(unsigned short object, unsigned char propertyId)
{
    const auto found = _properties.find({object, propertyId});
    return found == _properties.end() ? nullptr : &found->second;
}

void ScriptedInterface::storeMemory(unsigned short address, const Bytes& bytes)
{
    // Addresses wrap through the cast, as in `getMemory`.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        _memory[static_cast<unsigned short>(address + i)] = bytes[i];
}

std::vector<Answer> ScriptedInterface::answerCEmi(const Bytes& request)
{
    using namespace vormek::knx::cemi;
    switch (request[0]) {
    case L_Data_Req::MessageCode:
        // Reached only without a bus, when silent, or for a non-cEMI protocol: a plain positive
        // confirmation.
        return {{confirmationOf(request)}};
    case M_PropRead_Req::MessageCode: {
        M_PropRead_Req read;
        read.decode(request);
        M_PropRead_Con confirmation;
        confirmation.setObjectType(read.getObjectType());
        confirmation.setObjectInstance(read.getObjectInstance());
        confirmation.setPropertyId(read.getPropertyId());
        confirmation.setStartIndex(read.getStartIndex());
        const Property* property = findProperty(read.getObjectType(), read.getPropertyId());
        // Element size and count. For example, a 6-byte value with `elementSize` 2 holds 3
        // elements; with `elementSize` 0 it holds 1 element of 6 bytes; a missing property holds
        // 0.
        const unsigned int size =
            property && property->elementSize != 0 ? property->elementSize : (property ? property->value.size() : 0);
        const unsigned int elements = size == 0 ? 0 : static_cast<unsigned int>(property->value.size()) / size;
        // Start indices are 1-based; 0 asks for the element count instead.
        const unsigned int first = read.getStartIndex() == 0 ? 0 : read.getStartIndex() - 1u;
        if (!property) {
            confirmation.setCount(0);
            confirmation.setPayload({ErrorPropertyNotExist});
        } else if (read.getStartIndex() == 0) {
            confirmation.setCount(1);
            confirmation.setPayload({static_cast<unsigned char>(elements >> 8), static_cast<unsigned char>(elements)});
        } else if (first + read.getCount() > elements) {
            confirmation.setCount(0);
            confirmation.setPayload({ErrorIndexRange});
        } else {
            confirmation.setCount(read.getCount());
            // Start 2, count 2 and size 2 return bytes 2 through 5 of the value.
            const auto begin = property->value.begin() + static_cast<std::ptrdiff_t>(first * size);
            confirmation.setPayload(Bytes(begin, begin + static_cast<std::ptrdiff_t>(read.getCount() * size)));
        }
        return {{encoded(confirmation)}};
    }
    case M_PropWrite_Req::MessageCode: {
        M_PropWrite_Req write;
        write.decode(request);
        M_PropWrite_Con_NoData confirmation;
        confirmation.setObjectType(write.getObjectType());
        confirmation.setObjectInstance(write.getObjectInstance());
        confirmation.setPropertyId(write.getPropertyId());
        confirmation.setStartIndex(write.getStartIndex());
        confirmation.setCount(write.getCount());
        Property* property = findProperty(write.getObjectType(), write.getPropertyId());
        // A missing property answers `ErrorPropertyNotExist` and a read-only one `ErrorReadOnly`,
        // both with count 0.
        if (!property || !property->writable) {
            M_PropWrite_Con negative;
            negative.setObjectType(write.getObjectType());
            negative.setObjectInstance(write.getObjectInstance());
            negative.setPropertyId(write.getPropertyId());
            negative.setStartIndex(write.getStartIndex());
            negative.setCount(0);
            negative.setPayload({property ? ErrorReadOnly : ErrorPropertyNotExist});
            return {{encoded(negative)}};
        }
        // With `_ignoreWrites`, the write is still confirmed positively but the value is kept.
        if (!_ignoreWrites) {
            // For example, a 4-byte value with size 2, written at start 3 with 2 bytes, gives
            // offset 4, and the value grows to 6. Values grow to fit and never shrink.
            const unsigned int size = property->elementSize != 0 ? property->elementSize
                                                                 : static_cast<unsigned int>(write.getPayload().size());
            const std::size_t offset = (write.getStartIndex() == 0 ? 0 : write.getStartIndex() - 1u) * size;
            if (property->value.size() < offset + write.getPayload().size())
                property->value.resize(offset + write.getPayload().size());
            std::copy(write.getPayload().begin(), write.getPayload().end(),
                      property->value.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        return {{encoded(confirmation)}};
    }
    default:
        return {};
    }
}

std::vector<Answer> ScriptedInterface::answerEmi1(const Bytes& request)
{
    using namespace vormek::knx::cemi;
    switch (request[0]) {
    // An EMI1 L_Data.req, confirmed with 0x4E.
    case 0x11:
        return {{confirmationOf(request)}};
    case 0x4C: {  // PC_GetValue.req
        PC_GetValue_Req read;
        read.decode(request);
        PC_GetValue_Con confirmation;
        confirmation.setMessageCode(0x4B);
        confirmation.setAddress(read.getAddress());
        confirmation.setLength(read.getLength());
        Bytes data;
        // Unset bytes read as 0, and the address wraps at 0xFFFF.
        for (unsigned int i = 0; i < read.getLength(); ++i) {
            const auto found = _memory.find(static_cast<unsigned short>(read.getAddress() + i));
            data.push_back(found == _memory.end() ? 0 : found->second);
        }
        confirmation.setPayload(data);
        return {{encoded(confirmation)}};
    }
    case 0x46: {  // PC_SetValue.req, not answered
        PC_SetValue_Req write;
        write.decode(request);
        if (!_ignoreWrites)
            storeMemory(write.getAddress(), write.getPayload());
        return {};
    }
    default:
        return {};
    }
}

std::vector<Answer> ScriptedInterface::answerEmi2(const Bytes& request)
{
    switch (request[0]) {
    case 0x11:
        return {{confirmationOf(request)}};
    case 0x43:  // T_Connect.req
        // `T_Data_Connected.req` is answered only after this connect and before a disconnect.
        _emi2Connected = true;
        return {{withCode(request, 0x86)}};
    case 0x44:  // T_Disconnect.req
        _emi2Connected = false;
        return {{withCode(request, 0x88)}};
    case 0x41:  // T_Data_Connected.req
        return _emi2Connected ? answerEmi2Data(request) : std::vector<Answer>{};
    case 0xA9:  // PEI_Switch.req, not answered
        // 0x80 selects layer 2 and any other value layer 1; a one-byte request changes nothing.
        if (request.size() > 1)
            _emi2Layer = request[1] == 0x80 ? 2 : 1;
        return {};
    case 0xA7: {  // PEI_Identify.req
        Bytes identity{0xA8, 0x11, 0x01};
        Bytes serialNumber(6, 0);
        // The serial number comes from property 11 of object 0 only when it holds exactly 6 bytes;
        // otherwise it is 6 zero bytes.
        if (const Property* property = findProperty(0, PidSerialNumber); property && property->value.size() == 6)
            serialNumber = property->value;
        identity.insert(identity.end(), serialNumber.begin(), serialNumber.end());
        return {{identity}};
    }
    default:
        return {};
    }
}

std::vector<Answer> ScriptedInterface::answerEmi2Data(const Bytes& request)
{
    vormek::knx::emi1::L_Data data;
    data.decode(request);
    // Each connected request first gets its own 0x8E confirmation, ahead of any response; a
    // restart without `_confirmRestart` is the one case with none.
    std::vector<Answer> answers{{withCode(request, 0x8E)}};
    const Bytes& pdu = data.getPayload();
    switch (data.getApci()) {
    case 0x200: {  // A_Memory_Read
        if (pdu.size() < 2)
            return answers;
        // The address is the first two PDU bytes, big-endian, and the APCI data bits give the byte
        // count. The response echoes the address, then the data.
        const unsigned short address = static_cast<unsigned short>((pdu[0] << 8) | pdu[1]);
        Bytes payload{pdu[0], pdu[1]};
        for (unsigned int i = 0; i < data.getApciData(); ++i) {
            const auto found = _memory.find(static_cast<unsigned short>(address + i));
            payload.push_back(found == _memory.end() ? 0 : found->second);
        }
        answers.push_back({dataIndication(0x240, data.getApciData(), payload)});
        return answers;
    }
    case 0x280:  // A_Memory_Write, not answered
        if (pdu.size() >= 2 && !_ignoreWrites)
            storeMemory(static_cast<unsigned short>((pdu[0] << 8) | pdu[1]), Bytes(pdu.begin() + 2, pdu.end()));
        return answers;
    case 0x300:  // A_DeviceDescriptor_Read
        // Only descriptor type 0 is answered, with the mask version.
        if (data.getApciData() == 0)
            answers.push_back({dataIndication(
                0x340, 0, {static_cast<unsigned char>(_maskVersion >> 8), static_cast<unsigned char>(_maskVersion)})});
        return answers;
    case 0x380:  // A_Restart
        // Without `_confirmRestart`, the restart gets no answer at all, not even its confirmation.
        if (!_confirmRestart)
            return {};
        answers.push_back({{0xC0}});
        answers.push_back({{0xA0}, true});
        return answers;
    case 0x3D5: {  // A_PropertyValue_Read
        // Object index, property id and the count and index bytes are needed first.
        if (pdu.size() < 4)
            return answers;
        const Property* property = findProperty(pdu[0], pdu[1]);
        answers.push_back({dataIndication(
            0x3D6, 0, property ? propertyResponse(pdu[0], pdu[1], 1, property->value) : propertyResponse(pdu[0], pdu[1], 0, {}))});
        return answers;
    }
    case 0x3D7: {  // A_PropertyValue_Write
        if (pdu.size() < 5)
            return answers;
        const Bytes value(pdu.begin() + 4, pdu.end());
        // Load state control: a written 1 sets state 2 and a written 2 sets state 1; any other
        // value keeps the state. The answer carries the resulting state.
        if (pdu[1] == PidLoadStateControl) {
            unsigned char& state = _loadStates[pdu[0]];
            state = value[0] == 1 ? 2 : value[0] == 2 ? 1 : state;
            answers.push_back({dataIndication(0x3D6, 0, propertyResponse(pdu[0], pdu[1], 1, {state}))});
            return answers;
        }
        Property* property = findProperty(pdu[0], pdu[1]);
        // A missing or read-only property answers with count 0 and no data.
        if (!property || !property->writable) {
            answers.push_back({dataIndication(0x3D6, 0, propertyResponse(pdu[0], pdu[1], 0, {}))});
            return answers;
        }
        // When writes are ignored, the answer carries the unchanged value.
        if (!_ignoreWrites)
            property->value = value;
        answers.push_back({dataIndication(0x3D6, 0, propertyResponse(pdu[0], pdu[1], 1, property->value))});
        return answers;
    }
    default:
        return answers;
    }
}

}  // namespace talvo::test
