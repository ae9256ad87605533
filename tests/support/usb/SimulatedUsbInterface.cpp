/*
 * Simulates a KNX USB HID interface behind a fake sysfs node: each open hands the host one end of
 * a socket pair, and a private thread polls every end plus an eventfd that wakes it when the set
 * of ends changes. The thread joins host reports into transfers. Feature requests are answered
 * here, EMI1 L_Data requests are put on the module line in cEMI form, and other tunnel transfers
 * go to the ScriptedInterface model, whose answers return through onDeviceAnswer. One mutex guards
 * the ends, journal, reassembly buffer and switches; a second one orders line traffic against EMI1
 * confirmations and is never taken while the first is held. Every outgoing transfer is packed and
 * written to all ends under the first lock.
 */
#include "SimulatedUsbInterface.h"

#include "access/core/AccessPacket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo::test {

namespace {

using Bytes = SimulatedUsbInterface::Bytes;

// Report layout: id, sequence number (high nibble) and packet type, data length; the first report
// of a transfer then has version, header length, body length (2), protocol id, EMI or service id,
// manufacturer code (2).
constexpr std::size_t ReportSize = 64;
// Header bytes before the body: 11 in a first report (3 report bytes plus the 8-byte transfer
// header) and 3 in the others. A first report therefore carries at most 53 body bytes and a later
// one at most 61.
constexpr std::size_t FirstBody = 11;
constexpr std::size_t NextBody = 3;
constexpr std::size_t FirstCapacity = ReportSize - FirstBody;
constexpr std::size_t NextCapacity = ReportSize - NextBody;
// Packet types kept in the low nibble of byte 1. A transfer is either one Single report, or a
// First, any number of Middles, then a Last.
constexpr unsigned char Single = 3, Middle = 4, First = 5, Last = 6;

// Protocol ids placed in byte 7 of a first report: KNX tunnel transfers and device-feature
// transfers.
constexpr unsigned char KnxTunnel = 1;
constexpr unsigned char FeatureProtocol = 0x0F;
// Service ids placed in byte 8 of feature transfers. Get and Set come from the host; Response and
// Info go to it.
constexpr unsigned char Get = 1, Response = 2, Set = 3, Info = 4;
constexpr unsigned char SupportedEmiTypes = 1, DescriptorType0 = 2, BusConnection = 3, ManufacturerCode = 4,
                        ActiveEmiType = 5;
constexpr unsigned short Manufacturer = 0x00C5;

// Protocol bits as the constructor takes them. None is what protocolOf gives for an unknown EMI
// type and what firstOffered gives for an empty set.
constexpr unsigned int Emi1 = 1, Emi2 = 2, CEmi = 4, None = 16;

// Splits a body into 64-byte reports. Normally 100 bytes become a First (byte 1 = 0x15) with 53
// bytes and a Last (0x26) with 47. With multi, every chunk is capped at the body size divided by
// five, rounded up, which forces several reports even for short answers: a 2-byte feature answer
// goes out as two reports of one byte each.
std::vector<Bytes> pack(const Bytes& body, unsigned char protocolId, unsigned char id, bool multi)
{
    std::size_t firstCapacity = FirstCapacity;
    std::size_t nextCapacity = NextCapacity;
    if (multi) {
        const std::size_t chunk = std::max<std::size_t>(1, (body.size() + 4) / 5);
        firstCapacity = std::min(firstCapacity, chunk);
        nextCapacity = std::min(nextCapacity, chunk);
    }
    std::vector<Bytes> reports;
    std::size_t offset = 0;
    // A do-while, so an empty body still yields one Single report with no body bytes.
    do {
        const bool first = reports.empty();
        const std::size_t count = std::min(first ? firstCapacity : nextCapacity, body.size() - offset);
        const bool last = offset + count == body.size();
        Bytes report(ReportSize, 0);
        report[0] = 1;
        report[1] = static_cast<unsigned char>((reports.size() + 1) << 4 |
            (first ? (last ? Single : First) : (last ? Last : Middle)));
        // In the first report, the data length also counts the 8 header bytes.
        report[2] = static_cast<unsigned char>(first ? count + 8 : count);
        if (first) {
            // Byte 3 (version) and bytes 9-10 (manufacturer code) stay zero. Byte 4 is the header
            // length and bytes 5-6 hold the whole body length, big-endian.
            report[4] = 8;
            report[5] = static_cast<unsigned char>(body.size() >> 8);
            report[6] = static_cast<unsigned char>(body.size());
            report[7] = protocolId;
            report[8] = id;
        }
        std::copy_n(body.begin() + static_cast<long>(offset), count,
            report.begin() + static_cast<long>(first ? FirstBody : NextBody));
        reports.push_back(report);
        offset += count;
    } while (offset < body.size());
    return reports;
}

// Reports a host must ignore: another report id, a short report, a continuation without start,
// a first report without body, a first report claiming more than it holds.
std::vector<Bytes> malformedReports()
{
    Bytes otherId = pack({0x03, 0x01}, FeatureProtocol, Response, false)[0];
    // Only the report id differs from a valid answer.
    otherId[0] = 2;
    Bytes shortReport = pack({0x03, 0x01}, FeatureProtocol, Response, false)[0];
    // 63 bytes, one short of a report.
    shortReport.pop_back();
    Bytes orphan(ReportSize, 0);
    orphan[0] = 1;
    // 0x26 means sequence 2 with type Last, a continuation that no First preceded.
    orphan[1] = 0x26;
    orphan[2] = 5;
    Bytes empty = pack({0x03}, FeatureProtocol, Response, false)[0];
    // A length of 8 covers only the header and leaves no body byte.
    empty[2] = 8;
    Bytes overlong = pack({0x03, 0x01}, FeatureProtocol, Response, false)[0];
    // 62 minus the 8 header bytes claims 54 body bytes, one more than a first report can hold.
    overlong[2] = 62;
    return {otherId, shortReport, orphan, empty, overlong};
}

// EMI1 L_Data (code, control, source, destination, NPCI with address type, hop count and length,
// TPDU) to cEMI L_Data (code, no additional information, control 1 and 2, addresses, length,
// TPDU) and back; the interface's own lines for the telegrams it carries between host and line.
Bytes emi1ToCEmi(const Bytes& emi)
{
    // Control 2 takes the NPCI's high nibble, and the length takes its low nibble. The source
    // address lands at cEMI bytes 4-5, which carryEmi1 relies on. The input must have at least 7
    // bytes.
    Bytes cemi{emi[0], 0x00, emi[1], static_cast<unsigned char>(emi[6] & 0xF0), emi[2], emi[3], emi[4], emi[5],
        static_cast<unsigned char>(emi[6] & 0x0F)};
    cemi.insert(cemi.end(), emi.begin() + 7, emi.end());
    return cemi;
}

Bytes cemiToEmi1(const Bytes& cemi, unsigned char code)
{
    // Index of control 1: past the code byte, the additional-info length byte and that many info
    // bytes. With no additional info it is 2, and the TPDU starts at byte 9.
    const std::size_t control = 2u + cemi[1];
    // Rebuilds the NPCI from control 2's high nibble and the length's low nibble, the reverse of
    // emi1ToCEmi. The caller checks that the telegram is long enough.
    Bytes emi{code, cemi[control], cemi[control + 2], cemi[control + 3], cemi[control + 4], cemi[control + 5],
        static_cast<unsigned char>((cemi[control + 1] & 0xF0) | (cemi[control + 6] & 0x0F))};
    emi.insert(emi.end(), cemi.begin() + static_cast<long>(control) + 7, cemi.end());
    return emi;
}

// EMI type numbers as the active-EMI-type feature uses them: 1 EMI1, 2 EMI2, 3 cEMI, and 0 for
// anything else.
unsigned char emiTypeOf(unsigned int protocol)
{
    return protocol == CEmi ? 3 : protocol == Emi1 ? 1 : protocol == Emi2 ? 2 : 0;
}

// The inverse of emiTypeOf; any type other than 1, 2 or 3 gives None.
unsigned int protocolOf(unsigned char emiType)
{
    return emiType == 3 ? CEmi : emiType == 1 ? Emi1 : emiType == 2 ? Emi2 : None;
}

// Preference order is cEMI, then EMI1, then EMI2. Protocols 3 (EMI1 and EMI2) give EMI1; 0 gives
// None.
unsigned int firstOffered(unsigned int protocols)
{
    for (const unsigned int protocol : {CEmi, Emi1, Emi2})
        if ((protocols & protocol) != 0)
            return protocol;
    return None;
}

}  // namespace

// The model starts on the first offered protocol, and the mask version answered for descriptor
// type 0 depends on whether cEMI is offered. The answer signal is connected before the model
// opens, the eventfd exists before the thread that polls it starts, and plug comes last, so no end
// can be opened before the thread and the wake descriptor are ready.
SimulatedUsbInterface::SimulatedUsbInterface(FakeSysfs& sysfs, unsigned int protocols,
                                             const FakeSysfs::Device& identity)
    : _sysfs(sysfs)
    , _identity(identity)
    , _protocols(protocols)
    , _device(std::make_unique<ScriptedInterface>(firstOffered(protocols)))
    , _maskVersion((protocols & CEmi) != 0 ? 0x07B0 : 0x0705)
{
    _device->setSupportedProtocols(protocols);
    // Only cEMI or EMI1 get a module line. Otherwise _line stays null and line() must not be
    // called.
    if ((protocols & (CEmi | Emi1)) != 0)
        _line = std::make_unique<ModuleLine>(*_device, 254);
    _device->setMaskVersion(_maskVersion);
    // The active EMI type starts as the model's current protocol, not as zero.
    _activeEmiType = emiTypeOf(_device->getProtocol());
    _deviceConnection = _device->getRxPacketSignal().connect(
        [this](vormek::connector::PacketPtr packet) { onDeviceAnswer(packet->getBuffer()); });
    _device->open();
    _wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    _thread = std::thread([this] { run(); });
    plug();
}

// Unplug first removes the node and shuts every end, so no new end appears. The thread is stopped
// and joined before the descriptors it polls are closed. The model's signal is disconnected before
// the line and the model are destroyed, so later answers no longer call onDeviceAnswer.
SimulatedUsbInterface::~SimulatedUsbInterface()
{
    unplug();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    wake();
    _thread.join();
    // These are the ends the thread had not yet closed itself.
    for (const int end : _ends)
        ::close(end);
    ::close(_wakeFd);
    _deviceConnection.disconnect();
    _line.reset();
    _device->close();
}

ScriptedInterface& SimulatedUsbInterface::device()
{
    return *_device;
}

ModuleLine& SimulatedUsbInterface::line()
{
    return *_line;
}

std::string SimulatedUsbInterface::node() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _node;
}

// Does nothing when already plugged. The sysfs gets openEnd as the node's open handler, and the
// node name it returns is kept for unplug and node().
void SimulatedUsbInterface::plug()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_plugged)
        return;
    _node = _sysfs.addNode(_identity, [this] { return openEnd(); });
    _plugged = true;
}

// Does nothing when not plugged. Ends are shut rather than closed: the descriptors stay in _ends,
// the thread's recv then sees end-of-file, and the thread closes and erases them, so no descriptor
// it polls is closed under it. The node is removed only after the lock is released.
void SimulatedUsbInterface::unplug()
{
    std::string node;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_plugged)
            return;
        _plugged = false;
        // The host sees its ends go; the interface's thread closes its own when it reads the end.
        for (const int end : _ends)
            ::shutdown(end, SHUT_RDWR);
        node = _node;
    }
    wake();
    _sysfs.removeNode(node);
}

// Open handler of the sysfs node. Returns the host's descriptor, or -1 with errno set: ENODEV when
// unplugged, EBUSY when held elsewhere, otherwise the socketpair error. SOCK_SEQPACKET keeps each
// report one message.
int SimulatedUsbInterface::openEnd()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_plugged) {
        errno = ENODEV;
        return -1;
    }
    if (_heldElsewhere) {
        errno = EBUSY;
        return -1;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
    _ends.push_back(pair[1]);
    // Wakes the thread so that its next poll set includes the new end. Without this, a poll
    // already waiting would never read from it.
    wake();
    return pair[0];
}

// Adds one to the eventfd counter, which makes it readable. The result is ignored, because a
// pending count already wakes the thread.
void SimulatedUsbInterface::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(_wakeFd, &one, sizeof one);
}

void SimulatedUsbInterface::run()
{
    // The poll set is rebuilt on every pass from _ends under the lock, since other threads add and
    // remove ends. The eventfd is always entry 0. A failed poll, such as one interrupted by a
    // signal, simply retries.
    for (;;) {
        std::vector<pollfd> watched{{_wakeFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping)
                return;
            for (const int end : _ends)
                watched.push_back({end, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Draining the counter keeps the eventfd from waking every later poll at once.
            [[maybe_unused]] const ssize_t read = ::read(_wakeFd, &count, sizeof count);
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            // Twice a report's size, so a message longer than 64 bytes arrives with its real
            // length instead of being cut at the buffer, and onHostReport then drops it by its
            // size.
            Bytes report(2 * ReportSize);
            const ssize_t count = ::recv(watched[i].fd, report.data(), report.size(), MSG_DONTWAIT);
            if (count > 0) {
                report.resize(static_cast<std::size_t>(count));
                // Called without the lock held; onHostReport takes it itself.
                onHostReport(report);
                continue;
            }
            // Zero bytes (the host closed its end, or unplug shut it) or any other error closes
            // the end, and waitForOpenEnds is notified of the change.
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The host closed its end.
            std::lock_guard<std::mutex> lock(_mutex);
            const auto found = std::find(_ends.begin(), _ends.end(), watched[i].fd);
            if (found != _ends.end()) {
                ::close(*found);
                _ends.erase(found);
                _changed.notify_all();
            }
        }
    }
}

// Every report is journalled first, malformed or not. Valid reports are 64 bytes with id 1. A
// Single or First with sequence 1 starts a new collection; a Middle or Last is kept only if its
// sequence is one past the count collected; anything else discards the partial transfer. So First
// 1, Middle 2, Last 3 are joined, while First 1 then Last 3 is dropped.
void SimulatedUsbInterface::onHostReport(const Bytes& report)
{
    std::optional<Transfer> transfer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _journal.push_back({true, report});
        _changed.notify_all();
        if (report.size() != ReportSize || report[0] != 1)
            return;
        const unsigned char sequence = report[1] >> 4;
        const unsigned char type = report[1] & 0x0F;
        if ((type == Single || type == First) && sequence == 1)
            _collected = {report};
        else if ((type == Middle || type == Last) && !_collected.empty() && sequence == _collected.size() + 1)
            _collected.push_back(report);
        else
            _collected.clear();
        // A Single or a Last completes the transfer. Protocol id and service or EMI id come from
        // the first report's bytes 7 and 8; the body length in bytes 5-6 is not consulted.
        if (!_collected.empty() && (type == Single || type == Last)) {
            Transfer joined{_collected[0][7], _collected[0][8], {}};
            for (std::size_t i = 0; i < _collected.size(); ++i) {
                const Bytes& part = _collected[i];
                const std::size_t start = i == 0 ? FirstBody : NextBody;
                // Each part contributes its data length, minus the 8 header bytes in the first
                // part, clamped to what its report can hold: 53 in the first, 61 in the others.
                const std::size_t count = std::min<std::size_t>(i == 0 ? part[2] - 8u : part[2], ReportSize - start);
                joined.body.insert(joined.body.end(), part.begin() + static_cast<long>(start),
                    part.begin() + static_cast<long>(start + count));
            }
            _collected.clear();
            transfer = joined;
        }
    }
    // Handled after the lock is released, because answers go through sendTransfer, which takes the
    // same non-recursive mutex.
    if (transfer)
        onTransfer(*transfer);
}

// EMI1 L_Data requests, when isEmi1LData allows, are put on the line by the interface itself.
// Other tunnel transfers go to the model as a KnxPacket. Feature transfers with at least a feature
// id are answered here. Anything else, including unknown protocol ids, is dropped.
void SimulatedUsbInterface::onTransfer(const Transfer& transfer)
{
    if (transfer.protocolId == KnxTunnel && isEmi1LData(transfer.body))
        carryEmi1(transfer.body);
    else if (transfer.protocolId == KnxTunnel)
        _device->send(std::make_shared<vormek::access::KnxPacket>(transfer.body));
    else if (transfer.protocolId == FeatureProtocol && !transfer.body.empty())
        answerFeature(transfer.id, transfer.body);
}

bool SimulatedUsbInterface::isEmi1LData(const Bytes& telegram) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Eight bytes means the seven header bytes that emi1ToCEmi reads plus at least one TPDU byte.
    // When silent, the request goes to the model instead, which setSilent also silences.
    return _line && _activeEmiType == 1 && !_silent && telegram.size() >= 8 && telegram[0] == 0x11;
}

void SimulatedUsbInterface::carryEmi1(const Bytes& request)
{
    Bytes cemi = emi1ToCEmi(request);
    // A zero source address is replaced by the model's individual address, big-endian in cEMI
    // bytes 4-5.
    if (cemi[4] == 0 && cemi[5] == 0) {
        cemi[4] = static_cast<unsigned char>(_device->getIndividualAddress() >> 8);
        cemi[5] = static_cast<unsigned char>(_device->getIndividualAddress());
    }
    // The line's answers wait until the confirmation is out: on a twisted-pair line the addressed
    // module sends its answer only after the acknowledgement the interface confirms.
    std::lock_guard<std::mutex> order(_lineOrder);
    // Only _lineOrder is held here, not _mutex. The line's answers come through onDeviceAnswer,
    // which also needs _lineOrder, so they wait until the confirmation is sent.
    const bool acknowledged = _line->transmit(cemi);
    // The confirmation is the request itself with the confirmation code in byte 0. Bit 0 of the
    // control byte is cleared when the line acknowledged and set when it did not. It goes out with
    // EMI id 1.
    Bytes confirmation = request;
    confirmation[0] = 0x4E;
    confirmation[1] = static_cast<unsigned char>(acknowledged ? confirmation[1] & ~0x01 : confirmation[1] | 0x01);
    sendTransfer(confirmation, KnxTunnel, 1);
}

// Only a Set of the active EMI type changes state, and a Set is never answered. Response, Info and
// other services are ignored, as are Gets while silent. A Get is counted for ids 0-7 before the
// unanswered switch is checked, so unanswered reads still count. Ids without a case get no answer.
void SimulatedUsbInterface::answerFeature(unsigned char service, const Bytes& body)
{
    const unsigned char feature = body[0];
    Bytes value;
    bool wrongFeatureId = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (service == Set) {
            if (feature == ActiveEmiType && body.size() > 1) {
                // The raw byte is stored, so getActiveEmiType reports whatever the host set. The
                // model gets protocolOf of it, which is None for an unknown type.
                _activeEmiType = body[1];
                _device->writeProtocol(protocolOf(body[1]));
            }
            return;
        }
        if (service != Get || _silent)
            return;
        wrongFeatureId = _wrongFeatureId;
        if (feature < std::size(_featureReads))
            ++_featureReads[feature];
        if (feature < std::size(_unansweredFeatures) && _unansweredFeatures[feature])
            return;
        switch (feature) {
        case SupportedEmiTypes: {
            // Two bytes; the second has bit 0 for EMI1, bit 1 for EMI2 and bit 2 for cEMI.
            // Offering EMI1 and cEMI (5) gives {0x00, 0x05}; with zero EMI types switched on it
            // gives {0x00, 0x00}.
            const unsigned int offered = _zeroEmiTypes ? 0 : _protocols;
            const unsigned int bits = ((offered & Emi1) != 0 ? 1 : 0) | ((offered & Emi2) != 0 ? 2 : 0) |
                ((offered & CEmi) != 0 ? 4 : 0);
            value = {0, static_cast<unsigned char>(bits)};
            break;
        }
        case DescriptorType0:
            // The mask version, big-endian.
            value = {static_cast<unsigned char>(_maskVersion >> 8), static_cast<unsigned char>(_maskVersion)};
            break;
        case BusConnection:
            value = {static_cast<unsigned char>(_busConnected ? 1 : 0)};
            break;
        case ManufacturerCode:
            value = {static_cast<unsigned char>(Manufacturer >> 8), static_cast<unsigned char>(Manufacturer)};
            break;
        case ActiveEmiType:
            value = {_activeEmiType};
            break;
        default:
            return;
        }
    }
    // The answer echoes the feature id (or the id plus one when the wrong-id switch is on),
    // followed by the value. It is sent after the lock is released, since sendTransfer takes it.
    Bytes answer{static_cast<unsigned char>(wrongFeatureId ? feature + 1 : feature)};
    answer.insert(answer.end(), value.begin(), value.end());
    sendTransfer(answer, FeatureProtocol, Response);
}

void SimulatedUsbInterface::sendTelegram(const Bytes& telegram)
{
    // Takes the same path as the model's own answers, including the EMI1 conversion.
    onDeviceAnswer(telegram);
}

// Returns true once a check under the lock finds exactly n ends; run notifies whenever it closes
// one. Returns false if the timeout passes first.
bool SimulatedUsbInterface::waitForOpenEnds(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _ends.size() == n; });
}

void SimulatedUsbInterface::onDeviceAnswer(const Bytes& telegram)
{
    unsigned char emiType = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Before any type is known, the type of the first offered protocol is used; offering cEMI
        // gives 3.
        emiType = _activeEmiType == 0 ? emiTypeOf(firstOffered(_protocols)) : _activeEmiType;
    }
    // Telegrams of the line come as cEMI L_Data.ind; over EMI1 they go to the host in its form.
    std::lock_guard<std::mutex> order(_lineOrder);
    // Converted only under EMI1, and only when the telegram holds its additional info plus nine
    // fixed bytes (9 or more with no additional info). Other telegrams, and ones too short, go to
    // the host unchanged with the active type as id.
    if (emiType == 1 && telegram.size() >= 9 && telegram[0] == 0x29 && telegram.size() >= 9u + telegram[1])
        sendTransfer(cemiToEmi1(telegram, 0x49), KnxTunnel, emiType);
    else
        sendTransfer(telegram, KnxTunnel, emiType);
}

// Holding _mutex across every send keeps the reports of one transfer together on each end, even
// when several threads answer at once. When switched on, malformed reports precede the real ones.
// Each report is journalled once however many ends are open, even none.
void SimulatedUsbInterface::sendTransfer(const Bytes& body, unsigned char protocolId, unsigned char id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Bytes> reports = _malformed ? malformedReports() : std::vector<Bytes>{};
    for (const Bytes& report : pack(body, protocolId, id, _multiReport))
        reports.push_back(report);
    for (const Bytes& report : reports) {
        _journal.push_back({false, report});
        for (const int end : _ends)
            ::send(end, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    _changed.notify_all();
}

void SimulatedUsbInterface::setSilent(bool silent)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _silent = silent;
    }
    // The model is silenced outside the lock.
    _device->setSilent(silent);
}

void SimulatedUsbInterface::setZeroEmiTypes(bool zero)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _zeroEmiTypes = zero;
}

void SimulatedUsbInterface::setWrongFeatureId(bool wrong)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _wrongFeatureId = wrong;
}

void SimulatedUsbInterface::setFeatureUnanswered(unsigned char featureId, bool unanswered)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (featureId < std::size(_unansweredFeatures))
        _unansweredFeatures[featureId] = unanswered;
}

void SimulatedUsbInterface::setMultiReportAnswers(bool multi)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _multiReport = multi;
}

void SimulatedUsbInterface::setMalformedReports(bool malformed)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _malformed = malformed;
}

void SimulatedUsbInterface::setHeldElsewhere(bool held)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _heldElsewhere = held;
}

void SimulatedUsbInterface::setBusConnected(bool connected)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _busConnected = connected;
    }
    // The Info is sent whether or not the status changed, and even while silent.
    sendTransfer({BusConnection, static_cast<unsigned char>(connected ? 1 : 0)}, FeatureProtocol, Info);
}

void SimulatedUsbInterface::setMaskVersion(unsigned short maskVersion)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _maskVersion = maskVersion;
    }
    // Changes both the descriptor answer and the model.
    _device->setMaskVersion(maskVersion);
}

unsigned char SimulatedUsbInterface::getActiveEmiType() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _activeEmiType;
}

unsigned int SimulatedUsbInterface::getFeatureReads(unsigned char featureId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Ids beyond 7 read as 0.
    return featureId < std::size(_featureReads) ? _featureReads[featureId] : 0;
}

std::vector<SimulatedUsbInterface::Report> SimulatedUsbInterface::getJournal() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _journal;
}

void SimulatedUsbInterface::clearJournal()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The reassembly buffer of a partly received transfer is left as it is.
    _journal.clear();
}

bool SimulatedUsbInterface::waitForJournal(const std::function<bool(const std::vector<Report>&)>& condition,
                                           std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The condition runs with _mutex held, so it must not call members that lock it, such as
    // getJournal.
    return _changed.wait_for(lock, timeout, [&] { return condition(_journal); });
}

}  // namespace talvo::test
