#include "kernel/KernelManager.h"

#include "kernel/ConfirmTelegrams.h"
#include "kernel/KernelException.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "stack/core/KnxStack.h"
#include "utility/Timeout.h"

#include <Poco/Bugcheck.h>
#include <Poco/Timestamp.h>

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

void KernelManager::init(const access::KnxPort::Ptr& port, bool remote)
{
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
    send(packet);
    waitForConfirm(queue, telegram.getDestinationAddress(), timeoutMs);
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
    send(packet);
    try {
        waitForConfirm(queue, destination, ConnectConfirmTimeoutMs);
    } catch (const DisconnectedException&) {
        throw ConnectionFailedRejectedException();
    } catch (const NegativeConfirmException&) {
        throw ConnectionFailedNoResponseException();
    }
    if (!isKernelTransportLayer())
        addConnection(destination);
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
