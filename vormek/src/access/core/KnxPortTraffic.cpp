// The KNX port's traffic: the wait for the confirmation of a sent telegram, the receive path with
// the RF domain filter and the interface's indications, the bus state, the routing of transport
// packets and the EMI/cEMI conversion.
#include "access/core/KnxPort.h"

#include "access/core/Exception.h"
#include "access/core/KnxTelegramWait.h"
#include "access/core/PortKeys.h"
#include "access/core/details/RfDomainAddressFilter.h"
#include "knx/EmiConversion.h"
#include "knx/Telegrams.h"
#include "utility/Timeout.h"

#include <fmt/format.h>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LRawReq = 0x10;
constexpr unsigned char ResetInd = 0xF0;
constexpr unsigned char ConnectInd = 0xD5;
constexpr unsigned char DisconnectInd = 0xD7;
constexpr int MediumRf = 0x10;

using MessageCodeTelegram = knx::GenericTelegram<knx::BaseTelegramFormatter, 0x00, 1, 0>;

// The message code of a packet, read by a telegram formatter.
unsigned char messageCodeOf(const connector::PacketPtr& packet)
{
    return knx::FormatterReader<MessageCodeTelegram>(packet->getBuffer()).getMessageCode();
}

// Whether an interface reports a failed transmission in its L_Data.con (confirm flag set).
bool isNegativeConfirmation(const KnxPacket& confirmation)
{
    return knx::FormatterReader<knx::cemi::L_Data_Con>(confirmation.getBuffer()).getConfirm() != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Send confirmation

void KnxPort::waitConfirm(connector::ScopedQueueConnectorRxQueue& queue, const connector::PacketPtr& sent)
{
    const auto timeoutMs = getProperty(keys::LDataConfirmTimeout).convert<unsigned int>();
    if (timeoutMs == 0)
        return;
    const bool data = isLDataReq(sent);
    if (!data && !isLRawReq(sent))
        return;
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    ConfirmWaits::Wait wait(_confirmWaits, queue);
    wait.checkSender();
    KnxPacket::Ptr confirmation;
    try {
        for (;;) {
            try {
                const auto remainingMs = static_cast<unsigned int>(timeout.remainingMs());
                confirmation = data ? waitForLDataCon(queue, remainingMs) : waitForLRawCon(queue, remainingMs);
                break;
            } catch (const Poco::TimeoutException&) {
                // The receive ended early: the link's end and the port's abandonment end the wait;
                // any other early end is a wake for senders that may have given up (ConfirmWaits),
                // however many came: it ends the wait of a sender that gave up
                // (SendAbandonedException), every other goes on.
                if (!isLinkUp() || timeout.isExpired() || isAbandoned())
                    throw;
                wait.checkSender();
            }
        }
    } catch (const Poco::TimeoutException& e) {
        // The link ended while the telegram waited (its end woke the wait): no confirmation can come
        // any more, and the telegram may have gone out. The sending port tells it as its failure
        // (and decides what its last error is).
        if (!isLinkUp())
            throw PortClosedException("the telegram was sent, whether it reached the bus is unknown");
        notifyEvent(ConfirmTimeoutEvent);
        if (logger().warning())
            logger().warning(fmt::format("waitConfirm: {}", e.displayText()));
        if (!isLazyConfirm())
            setLastError(LDataConfirmTimeoutException());
        return;
    }
    notifyEvent(ConfirmReceivedEvent);
    // A negative confirmation tells that the interface could not send the telegram.
    if (data && isNegativeConfirmation(*confirmation))
        setLastError(AccessPortException("Negative L_Data.con, the telegram was not sent"));
}

void KnxPort::wakeConfirmWaits()
{
    _confirmWaits.wake();
}

bool KnxPort::isLinkUp()
{
    return true;
}

std::unique_ptr<Poco::Exception> KnxPort::linkEnd() const
{
    return nullptr;
}

bool KnxPort::isLDataReq(const connector::PacketPtr& packet) const
{
    try {
        return messageCodeOf(packet) == LDataReq;
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Error in isLDataReq {}", e.displayText()));
        return false;
    }
}

bool KnxPort::isLRawReq(const connector::PacketPtr& packet) const
{
    try {
        return messageCodeOf(packet) == LRawReq;
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Error in isLRawReq {}", e.displayText()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Receive path

void KnxPort::notifyRx(connector::PacketPtr packet)
{
    if (!packet)
        return;
    const KnxPacket::Ptr knxPacket = toKnxPacket(packet, false);
    const int media = isPropertyEmpty(keys::MediaTypes) ? 0 : getProperty(keys::MediaTypes).convert<int>();

    bool pass = true;
    if (knxPacket && (media & MediumRf) != 0 && isFilterRfDomainAddress()) {
        Bytes domain;
        try {
            domain = getProperty(keys::RfDomainAddress).extract<Bytes>();
        } catch (const Poco::Exception&) {
            // No domain address of its own: only system broadcasts pass.
        }
        pass = RfDomainAddressFilter::filter(*knxPacket, domain);
    }
    if (pass) {
        AccessPort::notifyRx(packet);
        if (knxPacket)
            notifyEvent(KnxPacketReceivedEvent);
    }
    if (!knxPacket || knxPacket->getBuffer().empty())
        return;

    const Bytes& bytes = knxPacket->getBuffer();
    if (bytes.size() == 1 && bytes.front() == ResetInd) {
        if (logger().warning())
            logger().warning("Received a Reset.ind");
        notifyEvent(LocalDeviceResetEvent);
    } else if (bytes.front() == ConnectInd) {
        if (logger().warning())
            logger().warning("Received a Connect.ind");
        notifyEvent(ConnectIndEvent);
    } else if (bytes.front() == DisconnectInd) {
        if (logger().warning())
            logger().warning("Received a Disconnect.ind");
        notifyEvent(DisconnectIndEvent);
    }
}

void KnxPort::setKnxBusState(unsigned int state)
{
    std::lock_guard<std::mutex> guard(_busStateLock);
    if (getProperty(keys::KnxBusState, 0u).convert<unsigned int>() == state)
        return;
    setProperty(keys::KnxBusState, state);
    if (state == KnxBusStates::Connected)
        notifyEvent(KnxBusConnectedEvent);
    else if (state == KnxBusStates::Disconnected)
        notifyEvent(KnxBusDisconnectedEvent);
}

void KnxPort::notifyTransportRx(connector::PacketPtr packet)
{
    if (isRouteTransportPacket())
        notifyRx(std::move(packet));
}

void KnxPort::notifyTransportTx(connector::PacketPtr packet)
{
    if (isRouteTransportPacket())
        notifyTx(std::move(packet));
}

// ---------------------------------------------------------------------------------------------
// EMI conversion

connector::PacketPtr KnxPort::convertToEmiC(const connector::PacketPtr& packet)
{
    try {
        const unsigned int protocol = getProtocol();
        if (protocol != ProtocolEmi1 && protocol != ProtocolEmi2)
            return packet;
        Bytes cemi;
        if (protocol == ProtocolEmi1)
            knx::convertEmi1ToEmiC(packet->getBuffer(), cemi, getLayer());
        else
            knx::convertEmi2ToEmiC(packet->getBuffer(), cemi);
        return std::make_shared<KnxPacket>(cemi);
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(e.displayText());
        return nullptr;
    }
}

connector::PacketPtr KnxPort::convertFromEmiC(const connector::PacketPtr& packet)
{
    try {
        const unsigned int protocol = getProtocol();
        if (protocol != ProtocolEmi1 && protocol != ProtocolEmi2)
            return packet;
        Bytes emi;
        if (protocol == ProtocolEmi1)
            knx::convertEmiCToEmi1(packet->getBuffer(), emi);
        else
            knx::convertEmiCToEmi2(packet->getBuffer(), emi);
        return std::make_shared<KnxPacket>(emi);
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(e.displayText());
        return nullptr;
    }
}

}  // namespace vormek::access
