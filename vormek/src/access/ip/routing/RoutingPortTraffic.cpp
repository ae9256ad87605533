// The routing port's telegram paths: the send path (pacing, adaptation, routing frame, echo wait,
// local confirmation) and the receive path (dispatch by service type, link-layer filters, flow
// control by the routers' ROUTING_BUSY and ROUTING_LOST_MESSAGE, unreadable frames counted and
// dropped).
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/details/TelegramRedaction.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingPortKeys.h"
#include "access/core/PortKeys.h"
#include "frame/knx/DomainAddress.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameter.h"
#include "frame/knxnetip/Frame.h"
#include "knx/Telegrams.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <chrono>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char LRawReq = 0x10;
constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataInd = 0x29;
constexpr unsigned char LDataCon = 0x2E;
constexpr unsigned char RepeatBit = 0x20;

constexpr unsigned short SearchRequest = 0x0201;
constexpr unsigned short SearchRequestExtended = 0x020B;
constexpr unsigned short RoutingIndication = 0x0530;
constexpr unsigned short RoutingLostMessage = 0x0531;
constexpr unsigned short RoutingBusy = 0x0532;
constexpr unsigned short RoutingSystemBroadcast = 0x0533;
constexpr unsigned short SecureWrapper = 0x0950;
constexpr unsigned short SecureTimerNotify = 0x0955;

constexpr unsigned short SystemNetworkParameterRead = frame::knx::SystemNetworkParameterRead::apci;
constexpr unsigned short DomainAddressSerialNumberWrite = 0x3EE;
constexpr unsigned short SecureService = frame::knx::SecureApdu::apci;

// Bits of control field 1 that a routed L_Data.ind may not carry (acknowledge request, confirm,
// bit 6) and the standard-frame bit it must carry.
constexpr unsigned char ForbiddenControlBits = 0x43;
constexpr unsigned char StandardFrameBit = 0x10;

Bytes bytesOf(const frame::Buffer& buffer)
{
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

unsigned short apciOf(const frame::Buffer& apdu)
{
    // Ten-bit APCI from the low two bits of byte 0 and all of byte 1: bytes 0x03 0xEE give 0x3EE.
    return static_cast<unsigned short>(((apdu.getByte(0) & 0x03) << 8) | apdu.getByte(1));
}

// The system broadcast queries and writes a routing port must send as ROUTING_SYSTEM_BROADCAST.
bool isSystemBroadcastApdu(frame::Buffer apdu)
{
    // Only these three services can count as system broadcasts; every other APDU goes out as a
    // routing indication.
    switch (apciOf(apdu)) {
    case SystemNetworkParameterRead: {
        const frame::knx::SystemNetworkParameterRead read(apdu.getData(), apdu.getSize(), true);
        const frame::Buffer testInfo = read.getTestInfo();
        return read.getObjectType() == 0 && read.getPropertyId() == 11 && testInfo.getSize() == 1 &&
               testInfo.getByte(0) == 0x01;
    }
    case DomainAddressSerialNumberWrite: {
        // Any write that constructs without throwing counts. If construction throws,
        // toRoutingFrame's catch sends the telegram as a ROUTING_INDICATION.
        const frame::knx::DomainAddressSerialNumberWriteIp write(apdu.getData(), apdu.getSize(), true);
        return true;
    }
    case SecureService: {
        const frame::knx::SecureApdu secure(apdu.getData(), apdu.getSize(), true);
        // The result rests on byte 2 alone; secure is not read further.
        const unsigned char scf = apdu.getByte(2);
        return (scf & 0x70) == 0x10 && (scf & 0x80) != 0 && (scf & 0x08) != 0 && ((scf & 0x03) == 0 || (scf & 0x03) == 2);
    }
    default:
        return false;
    }
}

}  // namespace

// --- Send path

void RoutingPort::txImpl(connector::PacketPtr packet)
{
    // Packets that are not KNX telegrams are dropped, with no send and no error.
    if (!toKnxPacket(packet, false))
        return;
    // A listener that sends from a channel's delivery worker may wait here for a send whose echo
    // that worker would have to reach.
    const KnxNetIpRoutingChannel::DeliveryPause pause;
    // Serialises sends, because _pendingSend can hold only one send.
    std::lock_guard<std::mutex> guard(_sendLock);
    try {
        // The exception is caught below and stored as the last error, so txImpl does not throw it.
        if (!_configuredChannel)
            throw PortOpenException();
        // The delay is 0 ms when unset. A close during the wait throws PortOpenException, which is
        // handled like any other send failure.
        _pacing.waitForTurn(
            std::chrono::milliseconds(getProperty(keys::RoutingDelayTime, 0u).convert<unsigned int>()));
        sendTelegram(packet);
        // Recorded only after a completed send, so a failed send does not push back the next one's
        // turn.
        _pacing.sent();
    } catch (const Poco::Exception& e) {
        logger().information(fmt::format("Error in txImpl, {}", e.displayText()));
        setLastError(e);
    }
}

void RoutingPort::sendTelegram(const connector::PacketPtr& packet)
{
    const connector::PacketPtr telegram =
        getProperty(keys::RoutingAutoAdapt, true).convert<bool>() ? adaptTelegram(packet) : packet;
    // Set before sending so the echo listener finds both packets while this send waits. It is
    // cleared on success and failure alike.
    _pendingSend = {packet, telegram};
    try {
        sendFrame(toRoutingFrame(telegram)->getBuffer());
    } catch (...) {
        _pendingSend = {};
        throw;
    }
    _pendingSend = {};
}

void RoutingPort::onEcho()
{
    // Taken at once: a listener that sends ends the send that set it.
    const PendingSend pending = _pendingSend;
    notifyTx(pending.packet);
    confirmTelegram(pending.telegram);
}

connector::PacketPtr RoutingPort::adaptTelegram(const connector::PacketPtr& packet)
{
    try {
        const Bytes& bytes = packet->getBuffer();
        // Only L_Data.req, L_Data.ind and L_Raw.req are rewritten; an empty buffer or any other
        // message code goes out unchanged.
        if (bytes.empty() || (bytes[0] != LDataReq && bytes[0] != LDataInd && bytes[0] != LRawReq))
            return packet;
        knx::cemi::L_Data telegram;
        telegram.decode(bytes);
        telegram.setMessageCode(LDataInd);
        // Every rewritten telegram becomes an L_Data.ind with RepeatBit set. A source of 0 takes
        // the port's individual address; any other source stays.
        telegram.setControlField1(telegram.getControlField1() | RepeatBit);
        if (telegram.getSourceAddress() == 0)
            telegram.setSourceAddress(static_cast<unsigned short>(getIndividualAddress()));
        return std::make_shared<KnxPacket>(telegram);
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
        return packet;
    }
}

connector::PacketPtr RoutingPort::toRoutingFrame(const connector::PacketPtr& telegram)
{
    const Bytes& bytes = telegram->getBuffer();
    bool systemBroadcast = false;
    try {
        frame::knx::LPDU lpdu(bytes.data(), bytes.size(), true);
        if (lpdu.isValid()) {
            // A system-broadcast flag of 0 selects ROUTING_SYSTEM_BROADCAST; otherwise the APDU
            // decides.
            if (lpdu.getControlField1().getSystemBroadcastFlag() == 0)
                systemBroadcast = true;
            else if (lpdu.hasApdu())
                systemBroadcast = isSystemBroadcastApdu(lpdu.getApdu(false));
        }
    } catch (...) {
        // Any parse failure sends a ROUTING_INDICATION.
        systemBroadcast = false;
    }
    const frame::knxnetip::KnxNetIpFrame frame(systemBroadcast ? RoutingSystemBroadcast : RoutingIndication, bytes);
    return std::make_shared<KnxNetIpPacket>(bytesOf(frame));
}

void RoutingPort::sendFrame(const std::vector<unsigned char>& frame)
{
    if (logger().debug())
        logger().information(fmt::format("KNXNet/IP tx: {}", redactedKnxNetIpHex(frame)));
    // Only the configured channel sends; the standard channel only receives.
    _configuredChannel->send(std::make_shared<KnxPacket>(frame));
}

void RoutingPort::confirmTelegram(const connector::PacketPtr& telegram)
{
    try {
        const Bytes& bytes = telegram->getBuffer();
        // Only an L_Data.ind gets a confirmation. With auto_adapt off, an L_Data.req goes out
        // unchanged and no L_Data.con follows.
        if (bytes.empty() || bytes[0] != LDataInd)
            return;
        knx::cemi::L_Data confirmation;
        confirmation.decode(bytes);
        confirmation.setMessageCode(LDataCon);
        // The confirmation is the sent telegram with message code L_Data.con and RepeatBit set.
        confirmation.setControlField1(confirmation.getControlField1() | RepeatBit);
        notifyRx(std::make_shared<KnxPacket>(confirmation));
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
    }
}

// --- Receive path

void RoutingPort::onKnxNetIpPacket(const connector::PacketPtr& packet)
{
    // Anything other than a KNXnet/IP packet is ignored.
    const KnxNetIpPacket::Ptr knxNetIpPacket = toKnxNetIpPacket(packet, false);
    if (!knxNetIpPacket)
        return;
    // Reported before parsing, so frames dropped below still reach transport listeners.
    notifyTransportRx(knxNetIpPacket);
    const frame::knxnetip::KnxNetIpFrame frame(knxNetIpPacket->getBuffer());
    unsigned short serviceType = 0;
    Bytes body;
    try {
        serviceType = frame.getServiceType();
        body = bytesOf(frame.getBody());
    } catch (const Poco::Exception&) {
        // A frame whose service type or body cannot be read is counted and dropped.
        _droppedMalformedFrames.count();
        return;
    }
    switch (serviceType) {
    case RoutingIndication:
        onRoutingIndication(body);
        break;
    case RoutingSystemBroadcast:
        // System broadcasts skip acceptRoutingIndication and its filters.
        notifyRx(std::make_shared<KnxPacket>(body));
        break;
    case RoutingBusy:
        onRoutingBusy(body);
        break;
    case RoutingLostMessage:
        onRoutingLostMessage(body);
        break;
    case SecureWrapper:
    case SecureTimerNotify:
        _droppedSecureFrames.count();
        break;
    // Search requests from other clients reach the group as well and are ignored.
    case SearchRequest:
    case SearchRequestExtended:
        break;
    default:
        // Other service types are logged on every arrival and not counted.
        logger().warning(fmt::format("Received unexpected frame {}", serviceType));
    }
}

void RoutingPort::onRoutingIndication(const std::vector<unsigned char>& telegram)
{
    if (acceptRoutingIndication(telegram))
        notifyRx(std::make_shared<KnxPacket>(telegram));
}

bool RoutingPort::acceptRoutingIndication(const std::vector<unsigned char>& telegram)
{
    // Filters apply at the link layer only; at any other layer every routing indication passes.
    if (getLayer() != LayerLink)
        return true;
    // Other message codes are dropped without being counted.
    if (telegram.empty() || telegram[0] != LDataInd)
        return false;
    knx::cemi::L_Data_Ind indication;
    try {
        indication.decode(telegram);
    } catch (const Poco::Exception&) {
        _droppedMalformedTelegrams.count();
        return false;
    }
    if (!indication.isValid())
        return false;
    try {
        // Group telegrams are always addressed to us. An individual destination is addressed to us
        // only when it equals the configured individual address. Telegrams not addressed to us are
        // dropped only when filter_destination is true.
        const bool toUs = indication.isGroupDestination() ||
                          indication.getDestinationAddress() ==
                              static_cast<unsigned short>(getProperty(keys::IndividualAddress).convert<unsigned int>());
        if (getProperty(keys::RoutingFilterDestination).convert<bool>() && !toUs)
            return false;
    } catch (const Poco::Exception& e) {
        // A missing or unconvertible property drops the telegram rather than passing it.
        logger().error(e.displayText());
        return false;
    }
    // Control field 1 follows the additional information.
    const std::size_t controlField = 2u + (telegram.size() > 1 ? telegram[1] : 0u);
    if (controlField >= telegram.size())
        return false;
    const unsigned char control = telegram[controlField];
    // 0xBC is accepted: 0xBC & 0x43 = 0 and 0xBC & 0x10 = 0x10. 0xAC is rejected because it lacks
    // 0x10. 0xBE is rejected because 0xBE & 0x43 = 0x02.
    return (control & ForbiddenControlBits) == 0 && (control & StandardFrameBit) != 0;
}

void RoutingPort::onRoutingBusy(const std::vector<unsigned char>& body)
{
    // Structure length, device state, wait time (ms, big-endian), control field.
    if (body.size() < 4) {
        logger().warning(fmt::format("Received unexpected frame {}", RoutingBusy));
        return;
    }
    // Bytes 2 and 3 give the wait: 0x00 0x64 is 100 ms. hold adds a random back-off, caps the
    // total and returns the hold it set.
    const std::chrono::milliseconds waitTime((body[2] << 8) | body[3]);
    const std::chrono::milliseconds held = _pacing.hold(waitTime);
    logger().warning(
        fmt::format("Router busy: sends held for {} ms (wait time {} ms)", held.count(), waitTime.count()));
}

void RoutingPort::onRoutingLostMessage(const std::vector<unsigned char>& body)
{
    // Structure length, device state, number of lost messages (big-endian).
    if (body.size() < 4) {
        logger().warning(fmt::format("Received unexpected frame {}", RoutingLostMessage));
        return;
    }
    // Only logged; lost messages change neither pacing nor delivery.
    logger().warning(fmt::format("Router lost {} messages", (body[2] << 8) | body[3]));
}

}  // namespace vormek::access
