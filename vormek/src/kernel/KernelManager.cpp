#include "kernel/KernelManager.h"

#include "kernel/ConfirmTelegrams.h"
#include "kernel/KernelException.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "knx/AbstractFrame.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "services/ServicesException.h"
#include "stack/core/KnxStack.h"
#include "utility/Timeout.h"

#include <Poco/Bugcheck.h>
#include <Poco/Event.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <optional>

namespace vormek::kernel {

namespace {

// Milliseconds left of the wait, at least 1 so that a receive still waits.
unsigned long remainingMs(const Poco::Timestamp& start, unsigned int timeoutMs)
{
    const Poco::Timestamp::TimeDiff elapsedMs = start.elapsed() / 1000;
    const Poco::Timestamp::TimeDiff left = static_cast<Poco::Timestamp::TimeDiff>(timeoutMs) - elapsedMs;
    return left > 1 ? static_cast<unsigned long>(left) : 1UL;
}

}  // namespace

KernelManager::Request::Request(Poco::Event* cancelEvent, connector::Connector& queue, knx::AbstractFrame& response,
                                unsigned short source, unsigned short destination)
    : cancelEvent(cancelEvent)
    , queue(queue)
    , response(response)
    , source(source)
    , destination(destination)
{
}

KernelManager::Request::Request(Poco::Event* cancelEvent, connector::Connector& queue, knx::AbstractFrame& response,
                                MatchFunction match)
    : cancelEvent(cancelEvent)
    , queue(queue)
    , response(response)
    , match(std::move(match))
{
}

connector::PacketPtr KernelManager::Request::receiveMatching(unsigned long timeoutMs) const
{
    connector::PacketPtr packet = queue.receive(timeoutMs);
    bool matches = false;
    try {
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
    if (cancelEvent && cancelEvent->tryWait(0))
        throw services::OperationCancelledException();
    return matches ? packet : connector::PacketPtr();
}

void KernelManager::init(const access::KnxPort::Ptr& port, bool remote)
{
    _port = port;
    addLayer(std::make_shared<LinkLayer>(port));
    if (remote)
        addLayer(std::make_shared<TransportLayer>());
    port->getKnxStack()->setLocalTransportLayer(!remote);
    setKernelTransportLayer(remote);
}

void KernelManager::sendAndWaitForConfirm(const access::KnxPacket::Ptr& packet, unsigned int timeoutMs)
{
    poco_assert_msg(packet, "knxPacket");
    knx::cemi::L_Data telegram;
    telegram.decode(packet->getBuffer());
    if (knx::getTpduType(telegram) == knx::T_Data_Connected)
        ensureConnection(telegram);

    connector::ScopedQueueConnectorRxQueue queue(*this);
    sendAndConfirm(queue, packet, telegram.getDestinationAddress(), timeoutMs);
}

void KernelManager::ensureConnection(const knx::cemi::Frame& telegram)
{
    const unsigned short destination = telegram.getDestinationAddress();
    if (hasConnection(destination))
        return;

    knx::cemi::L_Data connect;
    connect.setDefaults();
    connect.setMessageCode(0x11);
    connect.setDestinationAddress(destination);
    knx::setT_Connect(connect);
    auto packet = std::make_shared<access::KnxPacket>(connect);

    connector::ScopedQueueConnectorRxQueue queue(*this);
    try {
        sendAndConfirm(queue, packet, destination, ConnectConfirmTimeoutMs);
    } catch (const DisconnectedException&) {
        throw ConnectionFailedRejectedException();
    } catch (const NegativeConfirmException&) {
        throw ConnectionFailedNoResponseException();
    }
    if (!isKernelTransportLayer())
        addConnection(destination);
}

void KernelManager::sendAndConfirm(connector::ScopedQueueConnectorRxQueue& queue, const access::KnxPacket::Ptr& packet,
                                   unsigned short address, unsigned int timeoutMs)
{
    // The port fails a send whose L_Data.con is negative; the confirmation it received tells the
    // caller what happened. The kernel's own errors carry no confirmation.
    std::optional<connector::ScopedQueueConnectorRxQueue> portQueue;
    if (_port)
        portQueue.emplace(*_port);
    try {
        send(packet);
    } catch (const Poco::Exception& e) {
        if (!portQueue || (e.code() >= ProtocolError && e.code() <= ConfirmTimeout))
            throw;
        if (hasNegativeConfirm(*portQueue, address, std::min(timeoutMs, SendFailureConfirmWaitMs)))
            throw NegativeConfirmException();
        throw;
    }
    portQueue.reset();
    waitForConfirm(queue, address, timeoutMs);
}

bool KernelManager::hasNegativeConfirm(connector::ScopedQueueConnectorRxQueue& portQueue, unsigned short address,
                                       unsigned int timeoutMs)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        try {
            if (auto confirmation = receiveConfirm(portQueue, address, remainingMs(timeout.getStart(), timeoutMs)))
                return isNegativeConfirm(confirmation, address);
        } catch (const Poco::TimeoutException&) {
            return false;
        }
    }
    return false;
}

void KernelManager::waitForConfirm(connector::ScopedQueueConnectorRxQueue& queue, unsigned short address,
                                   unsigned int timeoutMs)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    connector::PacketPtr packet;
    while (!packet) {
        if (timeout.isExpired())
            throw ConfirmTimeoutException();
        try {
            packet = receiveConfirm(queue, address, remainingMs(timeout.getStart(), timeoutMs));
        } catch (const Poco::TimeoutException&) {
        }
    }
    if (isDisconnectFailed(packet, address))
        throw ConnectionFailedNoResponseException();
    if (isDisconnectIndication(packet, address))
        throw DisconnectedException();
    if (isNegativeConfirm(packet, address))
        throw NegativeConfirmException();
}

}  // namespace vormek::kernel
