#include "services/ServicePort.h"

#include "kernel/KernelException.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "services/ServicesException.h"
#include "utility/Timeout.h"

#include <Poco/Bugcheck.h>

#include <algorithm>

namespace vormek::services {

namespace {

// A connected telegram waits this much longer for its confirmation and for its answer.
constexpr unsigned int ConnectedExtraMs = 9000;
// The longest wait a Timeout holds.
constexpr unsigned int LongestWaitMs = 4294967;

unsigned int waitFor(const knx::AbstractFrame& telegram, unsigned int timeoutMs)
{
    if (knx::getTpduType(telegram) == knx::T_Data_Connected)
        timeoutMs = timeoutMs > LongestWaitMs - ConnectedExtraMs ? LongestWaitMs : timeoutMs + ConnectedExtraMs;
    return std::min(timeoutMs, LongestWaitMs);
}

// The partner whose transport connection carries a connection-oriented answer; 0 for others.
unsigned short connectionPartner(const knx::AbstractFrame& response, unsigned short partner)
{
    return knx::getTpduType(response) == knx::T_Data_Connected ? partner : 0;
}

}  // namespace

ServicePort::ServicePort(const std::shared_ptr<kernel::KernelManager>& kernelManager,
                         const access::KnxPort::Ptr& knxPort)
    : _kernelManager(kernelManager)
    , _knxPort(knxPort)
{
    poco_assert_msg(kernelManager, "kernelManager");
}

access::KnxPort::Ptr ServicePort::getKnxPort() const
{
    if (!_knxPort)
        throw AccessPortNotSetException();
    return _knxPort;
}

connector::QueueConnector& ServicePort::getReceiveConnector() const
{
    return *lockKernel();
}

std::shared_ptr<connector::QueueConnector> ServicePort::receiveConnectorPtr() const
{
    return lockKernel();
}

void ServicePort::send(knx::AbstractFormatter& telegram, unsigned int timeoutMs)
{
    std::vector<unsigned char> bytes;
    telegram.encode(bytes);
    send(bytes, timeoutMs);
}

void ServicePort::send(const std::vector<unsigned char>& bytes, unsigned int timeoutMs)
{
    if (_cancelEvent.tryWait(0))
        throw OperationCancelledException();
    const auto kernelManager = lockKernel();
    auto packet = std::make_shared<access::KnxPacket>(bytes);
    knx::cemi::L_Data telegram;
    telegram.decode(bytes);
    try {
        kernelManager->sendAndWaitForConfirm(packet, waitFor(telegram, timeoutMs), [this] { checkAwake(); });
    } catch (const kernel::KernelException&) {
        // A cancel or a port closed during the send is the cause, whatever the kernel made of it
        // (a port closed while it waits for its L_Data.con reports no confirmation).
        checkAwake();
        rethrowKernelError(*kernelManager);
    }
}

void ServicePort::rethrowKernelError(const kernel::KernelManager& kernelManager)
{
    try {
        throw;
    } catch (const kernel::ConfirmTimeoutException&) {
        throw;
    } catch (const kernel::ConnectionFailedException&) {
        throw;
    } catch (const kernel::NegativeConfirmException&) {
        throw NegativeConfirmException();
    } catch (const kernel::NoResponseFromDeviceException&) {
        throw NoResponseFromDeviceException();
    } catch (const kernel::DisconnectedException&) {
        throw DisconnectedException();
    } catch (const kernel::KernelException& e) {
        if (kernelManager.isStopped())
            throw ServicePortNotSetException("Service port manager destroyed");
        throw ServicesException(e.message());
    }
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, unsigned short source,
                                                    unsigned short destination)
{
    kernel::KernelManager::Request request(&_cancelEvent, queue, response, source, destination);
    request.partner = connectionPartner(response, source);
    return waitForResponse(request, timeoutMs);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, const MatchFunction& match,
                                                    unsigned short partner)
{
    kernel::KernelManager::Request request(&_cancelEvent, queue, response, match);
    request.partner = connectionPartner(response, partner);
    return waitForResponse(request, timeoutMs);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(const kernel::KernelManager::Request& request,
                                                    unsigned int timeoutMs)
{
    // Held so that the queue's owner stays while the wait runs.
    const auto kernelManager = lockKernel();
    timeoutMs = waitFor(request.response, timeoutMs);
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        checkAwake();
        if (kernelManager->isStopped())
            throw ServicePortNotSetException("Service port manager destroyed");
        connector::PacketPtr packet;
        try {
            packet = request.receiveMatching(timeout.remainingMs());
        } catch (const Poco::TimeoutException&) {
            continue;
        }
        if (auto knxPacket = std::dynamic_pointer_cast<access::KnxPacket>(packet))
            return knxPacket;
    }
    throw ResponseTimeoutException();
}

kernel::DestinationTurns::Turn ServicePort::takeTurn(unsigned short address)
{
    return lockKernel()->takeTurn(address, [this] { checkAwake(); });
}

void ServicePort::waitCancellable(unsigned int ms)
{
    if (_cancelEvent.tryWait(static_cast<long>(ms)))
        throw OperationCancelledException();
}

void ServicePort::checkAwake() const
{
    if (_cancelEvent.tryWait(0))
        throw OperationCancelledException();
    if (_knxPort && !_knxPort->isOpen())
        throw DisconnectedException("Port closed");
}

void ServicePort::cancel()
{
    _cancelEvent.set();
    if (auto kernelManager = _kernelManager.lock())
        kernelManager->wakeWaiters();
}

std::shared_ptr<kernel::KernelManager> ServicePort::lockKernel() const
{
    auto kernelManager = _kernelManager.lock();
    if (!kernelManager)
        throw ServicePortNotSetException("Service port manager destroyed");
    return kernelManager;
}

}  // namespace vormek::services
