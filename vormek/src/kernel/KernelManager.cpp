#include "kernel/KernelManager.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "kernel/ConfirmTelegrams.h"
#include "kernel/KernelException.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "knx/AbstractFrame.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "knx/cemi/LengthCheck.h"
#include "services/ServicesException.h"
#include "stack/core/KnxStack.h"
#include "utility/Timeout.h"

#include <Poco/Bugcheck.h>

#include <algorithm>
#include <optional>

namespace vormek::kernel {

namespace {

// Whether the confirmation of the telegram is its partner's acknowledgement: the transport layer
// confirms connection-oriented data when the partner's T_ACK comes; every other telegram is
// confirmed by the interface's L_Data.con.
bool isAcknowledged(const access::KnxPacket& packet)
{
    knx::cemi::L_Data telegram;
    telegram.decode(packet.getBuffer());
    return knx::getTpduType(telegram) == knx::T_Data_Connected;
}

// Telegrams to one individual address, which take that address's turn.
bool isToOneDevice(const knx::cemi::Frame& telegram)
{
    const knx::TpduType tpdu = knx::getTpduType(telegram);
    return tpdu == knx::T_Data_Connected || tpdu == knx::T_Data_Individual;
}

// This side's individual address on the port's link, as devices address their answers: a tunnel's
// own address when the port has one (its telegrams carry that one, not the server's), else the
// interface's; 0 while the port tells none.
unsigned short ownAddressOf(const access::KnxPort& port)
{
    try {
        for (const std::string* key : {&access::keys::TunnelIndividualAddress, &access::keys::IndividualAddress}) {
            const auto address = port.getProperty(*key, 0U).convert<unsigned int>();
            if (address != 0)
                return static_cast<unsigned short>(address);
        }
    } catch (const Poco::Exception&) {
        // An empty or odd value tells nothing.
    }
    return 0;
}

// An L_Data.req to the device carrying the transport control TPDU (T_Connect, T_Disconnect).
access::KnxPacket::Ptr controlRequest(unsigned short address, void (*setTpdu)(knx::AbstractFrame&))
{
    knx::cemi::L_Data telegram;
    telegram.setDefaults();
    telegram.setMessageCode(0x11);
    telegram.setDestinationAddress(address);
    setTpdu(telegram);
    return std::make_shared<access::KnxPacket>(telegram);
}

}  // namespace

// Shared with the slot on the port's event signal, which may still run while the kernel goes:
// the kernel detaches under the lock, so the slot never reaches a kernel that is gone.
class KernelManager::PortWatch
{
public:
    explicit PortWatch(KernelManager& kernel)
        : _kernel(&kernel)
    {
    }

    void onClosing()
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_kernel)
            _kernel->wakeWaiters();
    }

    void onLinkEnd(bool linkUp)
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_kernel)
            _kernel->endConnections(linkUp);
    }

    void detach()
    {
        std::lock_guard<std::mutex> guard(_lock);
        _kernel = nullptr;
    }

private:
    std::mutex _lock;
    KernelManager* _kernel;
};

KernelManager::KernelManager() = default;

KernelManager::~KernelManager()
{
    if (_portWatch)
        _portWatch->detach();
}

KernelManager::Request::Request(CancelCheck cancelled, connector::Connector& queue, knx::AbstractFrame& response,
                                unsigned short source, unsigned short destination)
    : cancelled(std::move(cancelled))
    , queue(queue)
    , response(response)
    , source(source)
    , destination(destination)
{
}

KernelManager::Request::Request(CancelCheck cancelled, connector::Connector& queue, knx::AbstractFrame& response,
                                MatchFunction match)
    : cancelled(std::move(cancelled))
    , queue(queue)
    , response(response)
    , match(std::move(match))
{
}

connector::PacketPtr KernelManager::Request::receiveMatching(unsigned long timeoutMs) const
{
    connector::PacketPtr packet;
    try {
        // Once the partner's connection has ended, only what the queue holds already may count.
        packet = queue.receive(_connectionEnd ? 0 : timeoutMs);
    } catch (const Poco::TimeoutException&) {
        if (_connectionEnd)
            throwConnectionEnd();
        throw;
    }
    if (partner != 0) {
        if (isDisconnectIndication(packet, partner)) {
            // The partner that ends the connection while its answer is due has as little to say
            // as one whose connection this side ended for its silence, or for acknowledging none
            // of the sendings of this side's data (the failed form).
            _connectionEnd =
                isConfirm(packet, partner) || isPartnerDisconnect(packet, partner) || isDisconnectFailed(packet, partner);
            return {};
        }
        if (isConnectConfirm(packet, partner)) {
            _connectionEnd.reset();
            return {};
        }
    }
    bool matches = false;
    try {
        // A telegram whose length byte disagrees with its bytes is no answer, whatever it decodes into.
        if (!knx::cemi::hasConsistentLength(packet->getBuffer()))
            throw Poco::DataFormatException(knx::cemi::lengthError(packet->getBuffer()));
        response.decode(packet->getBuffer());
        if (response.isValid()) {
            if (match)
                matches = match();
            else
                matches = (source == 0 || source == response.getSourceAddress())
                          && (destination == 0 || destination == response.getDestinationAddress());
        }
    } catch (...) {
        matches = false;
    }
    if (cancelled && cancelled())
        throw services::OperationCancelledException();
    return matches ? packet : connector::PacketPtr();
}

void KernelManager::Request::throwConnectionEnd() const
{
    if (*_connectionEnd)
        throw services::ResponseTimeoutException();
    throw services::DisconnectedException();
}

void KernelManager::init(const access::KnxPort::Ptr& port, bool remote)
{
    _port = port;
    _portWatch = std::make_shared<PortWatch>(*this);
    _portEvents = port->connectEvents({connector::ClosingEvent, connector::ClosedEvent},
                                      [watch = _portWatch](unsigned long) { watch->onClosing(); });
    _portLinkEnd =
        port->getLinkEndSignal().connect([watch = _portWatch](bool linkUp) { watch->onLinkEnd(linkUp); });
    addLayer(std::make_shared<LinkLayer>(port));
    if (remote) {
        const std::weak_ptr<access::KnxPort> weakPort = port;
        addLayer(std::make_shared<TransportLayer>(makeConnectionTimers(), [weakPort]() -> unsigned short {
            const auto port = weakPort.lock();
            return port ? ownAddressOf(*port) : 0;
        }));
    }
    port->getKnxStack()->setLocalTransportLayer(!remote);
    setKernelTransportLayer(remote);
}

void KernelManager::sendAndWaitForConfirm(const access::KnxPacket::Ptr& packet, unsigned int timeoutMs,
                                          const WakeCheck& check, bool* handedOver)
{
    // Written as the send goes on, so that the caller has it also when the call throws.
    bool unreported = false;
    bool& sent = handedOver ? *handedOver : unreported;
    sent = false;
    poco_assert_msg(packet, "knxPacket");
    knx::cemi::L_Data telegram;
    telegram.decode(packet->getBuffer());
    const unsigned short destination = telegram.getDestinationAddress();
    DestinationTurns::Turn turn;
    if (isToOneDevice(telegram))
        turn = takeTurn(destination, check);
    const bool connected = knx::getTpduType(telegram) == knx::T_Data_Connected;
    try {
        if (connected) {
            sendConnected(telegram, packet, timeoutMs, check, sent);
        } else {
            connector::ScopedQueueConnectorRxQueue queue(*this);
            sendAndConfirm(queue, packet, destination, timeoutMs, check, sent);
        }
    } catch (const NegativeConfirmException&) {
        // The bus did not carry the data: its connection repeats it, and the answer may still come.
        throw;
    } catch (...) {
        // Given up in the middle of its telegram, the connection would go on repeating or
        // connecting with nobody waiting, and turn the next request away. A caller that gave up
        // does not wait for the T_Disconnect's confirmation either.
        if (connected)
            endConnection(destination, hasGivenUp(check));
        throw;
    }
}

void KernelManager::sendConnected(const knx::cemi::Frame& telegram, const access::KnxPacket::Ptr& packet,
                                  unsigned int timeoutMs, const WakeCheck& check, bool& sent)
{
    const unsigned short destination = telegram.getDestinationAddress();
    for (int attempt = 1;; ++attempt) {
        const bool last = attempt == ConnectAttempts;
        try {
            ensureConnection(telegram, check);
            connector::ScopedQueueConnectorRxQueue queue(*this);
            if (sendAndConfirm(queue, packet, destination, timeoutMs, check, sent))
                return;
        } catch (const ConnectionFailedRejectedException&) {
            if (last)
                throw;
        }
        // Nothing of the request reached the line: the partner ended the connection before the
        // data went out (also with a late T_Disconnect of an earlier connection that crossed this
        // one's T_Connect), or the connection was still busy with a telegram whose sender gave up.
        // Data that went out is never sent on another connection: the device may have taken it.
        if (last)
            throw ConnectionFailedRejectedException();
        endConnection(destination);
    }
}

void KernelManager::endConnection(unsigned short address, bool withoutConfirm)
{
    // A closing port ends the connections itself; a closed one carries nothing.
    if (!isKernelTransportLayer() || _linkEnding || isStopped() || !hasConnection(address) ||
        (_port && !_port->isOpen()))
        return;
    try {
        const access::ConfirmWaits::SenderWatch watch([withoutConfirm] { return withoutConfirm; });
        send(controlRequest(address, &knx::setT_Disconnect));
    } catch (const Poco::Exception&) {
        // The transport layer has closed the connection whether the link took the T_Disconnect or not.
    }
}

DestinationTurns::Turn KernelManager::takeTurn(unsigned short address, const WakeCheck& check)
{
    return _turns.take(address, [this, &check] { checkAwake(check); });
}

void KernelManager::wakeWaiters()
{
    ProtocolStack::wakeWaiters();
    _turns.wakeAll();
    if (_port)
        _port->wakeConfirmWaits();
}

void KernelManager::endConnections(bool linkUp)
{
    _linkEnding = linkUp;
    if (!isKernelTransportLayer()) {
        // The interface's own transport layer kept them; they end with its link.
        clearConnections();
        return;
    }
    auto event = TransportLayer::makeLinkEndEvent(linkUp);
    postEvent(event);
    if (linkUp)
        event->tryWaitDone(LinkEndWaitMs);
}

void KernelManager::checkAwake(const WakeCheck& check) const
{
    if (isStopped())
        throw KernelException("Protocol stack stopped", ProtocolError);
    if (check)
        check();
}

void KernelManager::ensureConnection(const knx::cemi::Frame& telegram, const WakeCheck& check)
{
    const unsigned short destination = telegram.getDestinationAddress();
    if (hasConnection(destination))
        return;

    connector::ScopedQueueConnectorRxQueue queue(*this);
    try {
        // The transport layer turns a T_Connect away only while the port's link ends.
        bool sent = false;
        if (!sendAndConfirm(queue, controlRequest(destination, &knx::setT_Connect), destination,
                            ConnectConfirmTimeoutMs, check, sent))
            throw DisconnectedException();
    } catch (const DisconnectedException&) {
        // A closing port ends or refuses the connection itself; no device turned it down.
        if (_linkEnding)
            throw;
        throw ConnectionFailedRejectedException();
    } catch (const NegativeConfirmException&) {
        throw ConnectionFailedNoResponseException();
    }
    if (!isKernelTransportLayer())
        addConnection(destination);
}

bool KernelManager::sendAndConfirm(connector::ScopedQueueConnectorRxQueue& queue, const access::KnxPacket::Ptr& packet,
                                   unsigned short address, unsigned int timeoutMs, const WakeCheck& check, bool& sent)
{
    // The port fails a send whose L_Data.con is negative; the confirmation it received tells the
    // caller what happened. The kernel's own errors carry no confirmation.
    // Nothing goes to a port that is closed or to a caller that has given up: a closed port may
    // take a telegram and only fail it once its confirmation wait ran out.
    checkAwake(check);
    std::optional<connector::ScopedQueueConnectorRxQueue> portQueue;
    if (_port)
        portQueue.emplace(*_port);
    try {
        // The port's wait for the interface's confirmation ends at once when the caller gives up
        // (wakeWaiters wakes it).
        const access::ConfirmWaits::SenderWatch watch([this, &check] { return hasGivenUp(check); });
        send(packet);
    } catch (const Poco::Exception& e) {
        // Only the transport layer, before the link, sets these on a telegram going down.
        if (e.code() == Disconnected || e.code() == Rejected)
            return false;
        // The link had it; only a port that was not open wrote nothing, and a KNXnet/IP server
        // that refused it (not a repetition of it), whatever its status, carried nothing on. The
        // port's own exception tells which (the stack's failure carries it).
        sent = !access::isRefusedUnsent(e);
        // The caller gave up while the port waited for the confirmation: its check tells why.
        if (e.code() == access::SendAbandonedException().code()) {
            checkAwake(check);
            throw;
        }
        // No confirmation at all (the link layer passes the port's 0x100A on): the same outcome as
        // the kernel's own wait, whatever the port's settings, and nothing more to look for.
        if (e.code() == access::LDataConfirmTimeoutException().code())
            throw InterfaceConfirmTimeoutException();
        if (!portQueue || (e.code() >= ProtocolError && e.code() <= ConfirmTimeout))
            throw;
        if (hasNegativeConfirm(*portQueue, *packet))
            throw NegativeConfirmException();
        throw;
    }
    sent = true;
    portQueue.reset();
    waitForConfirm(queue, address, timeoutMs, check, isAcknowledged(*packet));
    return true;
}

bool KernelManager::hasGivenUp(const WakeCheck& check) const
{
    try {
        checkAwake(check);
        return false;
    } catch (...) {
        return true;
    }
}

bool KernelManager::hasNegativeConfirm(connector::ScopedQueueConnectorRxQueue& portQueue,
                                       const access::KnxPacket& packet)
{
    knx::cemi::L_Data telegram;
    telegram.decode(packet.getBuffer());
    const unsigned short address = telegram.getDestinationAddress();
    const knx::TpduType tpdu = knx::getTpduType(telegram);
    try {
        for (;;) {
            const connector::PacketPtr confirmation = portQueue.receive(0);
            if (!isConfirm(confirmation, address))
                continue;
            // Not the confirmation of another telegram to the address that went out in the same
            // walk (a T_ACK the stack sent first).
            knx::cemi::L_Data confirmed;
            confirmed.decode(confirmation->getBuffer());
            if (knx::getTpduType(confirmed) == tpdu)
                return isNegativeConfirm(confirmation, address);
        }
    } catch (const Poco::TimeoutException&) {
        return false;
    }
}

void KernelManager::waitForConfirm(connector::ScopedQueueConnectorRxQueue& queue, unsigned short address,
                                   unsigned int timeoutMs, const WakeCheck& check, bool acknowledged)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    connector::PacketPtr packet;
    while (!packet) {
        if (timeout.isExpired()) {
            if (acknowledged)
                throw ConfirmTimeoutException();
            throw InterfaceConfirmTimeoutException();
        }
        checkAwake(check);
        try {
            packet = receiveConfirm(queue, address, timeout.remainingMs());
        } catch (const Poco::TimeoutException&) {
        }
    }
    if (isDisconnectFailed(packet, address)) {
        // The connection carried the data and ended because the partner acknowledged none of its
        // sendings: the data was not confirmed, as when the wait runs out first.
        if (acknowledged)
            throw ConfirmTimeoutException();
        throw ConnectionFailedNoResponseException();
    }
    if (isPartnerDisconnect(packet, address))
        throw PartnerDisconnectedException();
    if (isDisconnectIndication(packet, address))
        throw DisconnectedException();
    if (isNegativeConfirm(packet, address))
        throw NegativeConfirmException();
}

}  // namespace vormek::kernel
