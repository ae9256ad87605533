#include "services/ServicePort.h"

#include "access/core/Exception.h"
#include "connector/QueueConnector.h"
#include "kernel/KernelException.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "services/ServicesException.h"
#include "utility/Timeout.h"

#include <Poco/Bugcheck.h>

#include <algorithm>
#include <string>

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

// "Port closed" and why the port's link ended. An end that is itself the port's close (its name
// "The port closed") says why in its message alone, so that the close is told once.
std::string portClosedText(const Poco::Exception& end)
{
    if (dynamic_cast<const access::PortClosedException*>(&end) == nullptr)
        return "Port closed: " + end.displayText();
    return end.message().empty() ? "Port closed" : "Port closed: " + end.message();
}

}  // namespace

// One call of the port, registered while it runs so that a cancel reaches it. Built at the start
// of the call: a cancel kept from before ends the call at once (OperationCancelledException). A
// call made inside another scope of the same port on the same thread (an Exchange) takes that
// scope's generation: a cancel since the exchange began ends it, even one that came between two
// calls, when none of them ran.
class ServicePort::CallScope
{
public:
    explicit CallScope(ServicePort& port)
        : _port(port)
        , _outer(innermost)
    {
        std::lock_guard<std::mutex> guard(port._cancelLock);
        if (port._cancelPending) {
            port._cancelPending = false;
            throw OperationCancelledException();
        }
        ++port._runningCalls;
        const CallScope* exchange = enclosing(port);
        _generation = exchange ? exchange->_generation : port._cancelGeneration;
        innermost = this;
    }
    ~CallScope()
    {
        innermost = _outer;
        std::lock_guard<std::mutex> guard(_port._cancelLock);
        --_port._runningCalls;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    bool isCancelled() const
    {
        std::lock_guard<std::mutex> guard(_port._cancelLock);
        return _port._cancelGeneration != _generation;
    }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw OperationCancelledException();
    }

private:
    // The outermost scope of the port among this thread's open ones.
    const CallScope* enclosing(const ServicePort& port) const
    {
        const CallScope* found = nullptr;
        for (const CallScope* scope = _outer; scope; scope = scope->_outer)
            if (&scope->_port == &port)
                found = scope;
        return found;
    }

    // This thread's innermost open scope, of whichever port; scopes nest as the calls do.
    static thread_local const CallScope* innermost;

    ServicePort& _port;
    const CallScope* _outer;
    unsigned long _generation = 0;
};

thread_local const ServicePort::CallScope* ServicePort::CallScope::innermost = nullptr;

ServicePort::Exchange::Exchange(ServicePort& port)
    : _call(std::make_unique<CallScope>(port))
{
}

ServicePort::Exchange::~Exchange() = default;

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

void ServicePort::send(knx::AbstractFormatter& telegram, unsigned int timeoutMs, bool* handedOver)
{
    std::vector<unsigned char> bytes;
    telegram.encode(bytes);
    send(bytes, timeoutMs, handedOver);
}

void ServicePort::send(const std::vector<unsigned char>& bytes, unsigned int timeoutMs, bool* handedOver)
{
    const CallScope call(*this);
    const auto kernelManager = lockKernel();
    auto packet = std::make_shared<access::KnxPacket>(bytes);
    knx::cemi::L_Data telegram;
    telegram.decode(bytes);
    try {
        kernelManager->sendAndWaitForConfirm(packet, waitFor(telegram, timeoutMs), [this, &call] { checkAwake(call); },
                                             handedOver);
    } catch (const kernel::KernelException& e) {
        // A cancel or a port closed during the send is the cause, whatever the kernel made of it
        // (a port closed while it waits for its L_Data.con reports no confirmation); but the
        // interface's refusal is what happened also where it ended the port's link.
        call.throwIfCancelled();
        throwIfRefused(e);
        checkAwake(call);
        rethrowKernelError(*kernelManager);
    }
    // A cancel that came while the telegram went out ends the call all the same.
    call.throwIfCancelled();
}

void ServicePort::rethrowKernelError(const kernel::KernelManager& kernelManager)
{
    try {
        throw;
    } catch (const kernel::InterfaceConfirmTimeoutException& e) {
        throw InterfaceConfirmTimeoutException(e.message(), e.code());
    } catch (const kernel::ConfirmTimeoutException& e) {
        throw ConfirmTimeoutException(e.message(), e.code());
    } catch (const kernel::ConnectionFailedNoResponseException& e) {
        throw ConnectionFailedNoResponseException(e.message(), e.code());
    } catch (const kernel::ConnectionFailedRejectedException& e) {
        throw ConnectionFailedRejectedException(e.message(), e.code());
    } catch (const kernel::ConnectionFailedException& e) {
        throw ConnectionFailedException(e.message(), e.code());
    } catch (const kernel::NegativeConfirmException&) {
        throw NegativeConfirmException();
    } catch (const kernel::NoResponseFromDeviceException&) {
        throw NoResponseFromDeviceException();
    } catch (const kernel::PartnerDisconnectedException&) {
        throw DisconnectedException("The device ended the connection");
    } catch (const kernel::DisconnectedException&) {
        throw DisconnectedException();
    } catch (const kernel::KernelException& e) {
        if (kernelManager.isStopped())
            throw ServicePortNotSetException("Service port manager destroyed");
        throw ServicesException(e.message());
    }
}

void ServicePort::throwIfRefused(const Poco::Exception& failure)
{
    const Poco::Exception* port = failure.nested();
    if (const auto* repetition = dynamic_cast<const access::RefusedRepetitionException*>(port)) {
        const Poco::Exception* status = repetition->nested();
        throw RefusedRepetitionException(status ? status->displayText() : repetition->message(), *repetition);
    }
    if (dynamic_cast<const access::KnxNetIpException*>(port) != nullptr)
        throw RefusedRequestException(port->displayText(), *port);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, unsigned short source,
                                                    unsigned short destination)
{
    const CallScope call(*this);
    kernel::KernelManager::Request request([&call] { return call.isCancelled(); }, queue, response, source,
                                           destination);
    request.partner = connectionPartner(response, source);
    return waitForResponse(request, timeoutMs, call);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                                    unsigned int timeoutMs, const MatchFunction& match,
                                                    unsigned short partner)
{
    const CallScope call(*this);
    kernel::KernelManager::Request request([&call] { return call.isCancelled(); }, queue, response, match);
    request.partner = connectionPartner(response, partner);
    return waitForResponse(request, timeoutMs, call);
}

access::KnxPacket::Ptr ServicePort::waitForResponse(const kernel::KernelManager::Request& request,
                                                    unsigned int timeoutMs, const CallScope& call)
{
    // Held so that the queue's owner stays while the wait runs.
    const auto kernelManager = lockKernel();
    timeoutMs = waitFor(request.response, timeoutMs);
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        checkAwake(call);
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
    const CallScope call(*this);
    kernel::DestinationTurns::Turn turn = lockKernel()->takeTurn(address, [this, &call] { checkAwake(call); });
    // The turn may come free at the moment of a cancel that woke its wait.
    call.throwIfCancelled();
    return turn;
}

void ServicePort::endConnection(unsigned short address)
{
    if (auto kernelManager = _kernelManager.lock())
        kernelManager->endConnection(address, true);
}

unsigned long ServicePort::connectionNumber(unsigned short address) const
{
    return lockKernel()->connectionNumber(address);
}

void ServicePort::waitCancellable(unsigned int ms)
{
    const CallScope call(*this);
    const auto kernelManager = lockKernel();
    // A receive queue of the kernel only to be woken: by a cancel, the port's closing and the
    // kernel's stop, as every wait of the port is. What it receives is not looked at.
    connector::ScopedQueueConnectorRxQueue wake(*kernelManager);
    const utility::Timeout timeout(static_cast<int>(std::min(ms, LongestWaitMs)));
    for (;;) {
        checkAwake(call);
        if (kernelManager->isStopped())
            throw ServicePortNotSetException("Service port manager destroyed");
        if (timeout.isExpired())
            return;
        try {
            wake.receive(timeout.remainingMs());
        } catch (const Poco::TimeoutException&) {
        }
    }
}

void ServicePort::checkAwake(const CallScope& call) const
{
    call.throwIfCancelled();
    if (!_knxPort || _knxPort->isOpen())
        return;
    // A port whose link ended by itself (a tunnel that its server ended) says what ended it.
    if (const auto end = _knxPort->linkEnd())
        throw DisconnectedException(portClosedText(*end), *end);
    throw DisconnectedException("Port closed");
}

void ServicePort::cancel()
{
    {
        std::lock_guard<std::mutex> guard(_cancelLock);
        if (_runningCalls > 0)
            ++_cancelGeneration;
        else
            _cancelPending = true;
    }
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
