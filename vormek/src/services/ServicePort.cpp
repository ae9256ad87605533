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
        kernelManager->sendAndWaitForConfirm(packet, waitFor(telegram, timeoutMs));
    } catch (const kernel::NegativeConfirmException&) {
        throw NegativeConfirmException();
    } catch (const kernel::NoResponseFromDeviceException&) {
        throw NoResponseFromDeviceException();
    } catch (const kernel::DisconnectedException&) {
        throw DisconnectedException();
    }
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, unsigned short source,
                                                    unsigned short destination)
{
    return waitForResponse(kernel::KernelManager::Request(&_cancelEvent, queue, response, source, destination),
                           timeoutMs);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, const MatchFunction& match)
{
    return waitForResponse(kernel::KernelManager::Request(&_cancelEvent, queue, response, match), timeoutMs);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(const kernel::KernelManager::Request& request,
                                                    unsigned int timeoutMs)
{
    // Held so that the queue's owner stays while the wait runs.
    const auto kernelManager = lockKernel();
    timeoutMs = waitFor(request.response, timeoutMs);
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        connector::PacketPtr packet;
        try {
            packet = request.receiveMatching(timeoutMs);
        } catch (const Poco::TimeoutException&) {
            break;
        }
        if (auto knxPacket = std::dynamic_pointer_cast<access::KnxPacket>(packet))
            return knxPacket;
    }
    throw ResponseTimeoutException();
}

void ServicePort::waitCancellable(unsigned int ms)
{
    if (_cancelEvent.tryWait(static_cast<long>(ms)))
        throw OperationCancelledException();
}

void ServicePort::cancel()
{
    _cancelEvent.set();
}

std::shared_ptr<kernel::KernelManager> ServicePort::lockKernel() const
{
    auto kernelManager = _kernelManager.lock();
    if (!kernelManager)
        throw ServicePortNotSetException("Service port manager destroyed");
    return kernelManager;
}

}  // namespace vormek::services
