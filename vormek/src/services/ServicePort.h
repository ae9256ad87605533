// ServicePort: what a service sends through and receives from. It owns nothing of the bus: it
// reaches the kernel manager (the protocol stack over one open KNX port) that its
// ServicePortManager built, and the KNX port itself. Every send waits for the telegram's local
// confirmation (L_Data.con, or the device's T_ACK in connection-oriented mode); every response
// wait takes telegrams from a scoped receive queue opened on getReceiveConnector until one matches
// a response template. The request/response transaction on top of these is in
// services/Transaction.h.
//
// The port does not keep the kernel manager alive: it holds it only while one of its calls runs.
// Once the manager is destroyed, a send or wait throws ServicePortNotSetException "Service port
// manager destroyed" instead of touching it.
//
// Waits never outlast their cause. A send, a response wait or waitCancellable looks at the port's cancel, the KNX
// port (closed: the wait ends with DisconnectedException "Port closed", carrying what ended the
// port's link when it ended by itself, KnxPort::linkEnd, and telling why after the close, which it
// says once: "Port closed: The KNXnet/IP server ended the connection") and the kernel (stopped
// because the manager goes: ServicePortNotSetException "Service port manager destroyed") before it
// waits and each time it is woken: cancel, the port's closing and the kernel's stop wake it at
// once (KernelManager::wakeWaiters). A wait for a connection-oriented answer ends as soon as the
// transport connection to the partner ends: ResponseTimeoutException when the partner said nothing
// in time (the kernel ended it for the partner's silence, or the partner ended it itself),
// DisconnectedException otherwise (the link's end).
// Kernel errors reach callers as this family's classes (see send).
//
// Several threads may share one port. Exchanges with one individual address take turns
// (takeTurn): the second waits until the first is done. A cancel ends every call of the port that
// runs at that moment (sends, waits, turns, waitCancellable); when none runs, it is kept for the
// next call, which ends cancelled and uses it up. The calls that one thread makes while it holds an
// Exchange of the port (a transaction: turn, send, wait) count as one call: a cancel that comes
// between two of them ends the next.
#pragma once

#include "access/core/AccessPacket.h"
#include "access/core/KnxPort.h"
#include "kernel/KernelManager.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vormek::knx {
class AbstractFormatter;
class AbstractFrame;
}

namespace vormek::connector {
class QueueConnector;
}

namespace vormek::services {

// Tests the response template after a candidate was decoded into it.
using MatchFunction = kernel::KernelManager::Request::MatchFunction;

class ServicePort
{
public:
    using Ptr = std::shared_ptr<ServicePort>;

    // Both required; the port keeps only a weak hold on the kernel manager.
    ServicePort(const std::shared_ptr<kernel::KernelManager>& kernelManager, const access::KnxPort::Ptr& knxPort);

    ServicePort(const ServicePort&) = delete;
    ServicePort& operator=(const ServicePort&) = delete;

    // AccessPortNotSetException (0x200D) when there is none.
    access::KnxPort::Ptr getKnxPort() const;

    // The connector on which a service opens its receive queue (the kernel manager). The reference
    // is valid while the manager lives; receiveConnectorPtr keeps it alive for as long as needed.
    // Both throw ServicePortNotSetException "Service port manager destroyed" after the manager went.
    connector::QueueConnector& getReceiveConnector() const;
    std::shared_ptr<connector::QueueConnector> receiveConnectorPtr() const;

    // Encodes the telegram and sends the bytes.
    void send(knx::AbstractFormatter& telegram, unsigned int timeoutMs, bool* handedOver = nullptr);
    // Sends one cEMI telegram through the kernel and returns once it is confirmed positively
    // (T_Data_Connected: 9000 ms more). NegativeConfirmException / NoResponseFromDeviceException
    // (0x2004), DisconnectedException (0x2010; "The device ended the connection" as its message
    // when the partner did), OperationCancelledException (0x2003), any other kernel error as
    // ServicesException (0x2000) with the kernel's text. Two kernel failures keep their codes and
    // texts because callers tell them apart by code: ConfirmTimeoutException (0x300B, the outcome of
    // a telegram that is never confirmed, whatever the port's settings; InterfaceConfirmTimeoutException
    // when the interface gave no L_Data.con, the plain class when the partner gave no T_ACK) and the
    // connection failures ConnectionFailed...Exception (0x300A), as this family's classes of those
    // names. The interface's refusal of the telegram (a KNXnet/IP server's error status, whatever
    // its value) is RefusedRequestException when it refused the only sending (nothing went out),
    // RefusedRepetitionException when it refused a repetition (an earlier sending may have taken
    // effect), each carrying the port's refusal and told also where the refusal closed the port.
    // Otherwise, when the port was closed or the port cancelled while the
    // send ran, that is the outcome (as for every wait), whatever the kernel reported.
    // handedOver, when given, tells afterwards whether the telegram went to the port's link
    // (KernelManager::sendAndWaitForConfirm).
    void send(const std::vector<unsigned char>& bytes, unsigned int timeoutMs, bool* handedOver = nullptr);

    // The first packet of the queue that decodes into a valid response from the source to the
    // destination (each 0 = any), or for which match returns true; the template then holds it.
    // T_Data_Connected template: 9000 ms more, and the wait ends when the transport connection to
    // the partner (the source, or `partner` with a match function) ends (see
    // KernelManager::Request). ResponseTimeoutException (0x2004) when none comes,
    // OperationCancelledException (0x2003) when cancelled.
    access::KnxPacket::Ptr waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                           unsigned int timeoutMs, unsigned short source, unsigned short destination);
    access::KnxPacket::Ptr waitForResponse(connector::Connector& queue, knx::AbstractFrame& response,
                                           unsigned int timeoutMs, const MatchFunction& match,
                                           unsigned short partner = 0);

    // The address's turn for one whole exchange (see kernel::DestinationTurns); the wait for it
    // ends like every wait of the port.
    kernel::DestinationTurns::Turn takeTurn(unsigned short address);

    // Ends the transport connection to the address, if any (T_Disconnect, its confirmation not
    // waited for), so that nothing more of a request whose sender gave up goes out: a connection
    // repeats negatively confirmed data on its own. Never throws; runs also after a cancel.
    void endConnection(unsigned short address);

    // The number of the transport connection to the address that is open now, 0 when none is:
    // connections are numbered as they open, for the life of the port manager, and never get a
    // number twice. A device may grant something for one connection only (the access level of an
    // authorisation): a caller that keeps the number of the connection it was granted on learns,
    // by comparing, whether that connection is still the one open, or has ended (whether or not a
    // new one opened since). With the interface's local transport layer (a manager that is not
    // remote) a connection counts as open until the port's link ends. ServicePortNotSetException
    // once the manager is gone.
    unsigned long connectionNumber(unsigned short address) const;

    // Blocks for the time; ends at once as every wait of the port does: cancelled
    // (OperationCancelledException, 0x2003), the port closed (DisconnectedException "Port closed",
    // 0x2010, carrying the link's end), the manager gone (ServicePortNotSetException).
    void waitCancellable(unsigned int ms);
    // Ends every running call of this port cancelled at once (they are woken); when none runs,
    // the next call ends cancelled.
    void cancel();

private:
    class CallScope;

public:
    // The calls of the port that this thread makes while it lives are one call for cancel. Made
    // before the first of them; ends cancelled (OperationCancelledException) where a kept cancel
    // waits, as a call does.
    class Exchange
    {
    public:
        explicit Exchange(ServicePort& port);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        std::unique_ptr<CallScope> _call;
    };

private:
    // The kernel manager for one call; ServicePortNotSetException once the manager is gone.
    std::shared_ptr<kernel::KernelManager> lockKernel() const;
    access::KnxPacket::Ptr waitForResponse(const kernel::KernelManager::Request& request, unsigned int timeoutMs,
                                           const CallScope& call);
    // Throws when a wait must end now: the call cancelled, port closed.
    void checkAwake(const CallScope& call) const;
    // Inside a handler of a kernel exception: throws it as send documents.
    [[noreturn]] static void rethrowKernelError(const kernel::KernelManager& kernelManager);
    // The interface's refusal that the kernel's failure carries, as this family's refusal kind.
    static void throwIfRefused(const Poco::Exception& failure);

    std::weak_ptr<kernel::KernelManager> _kernelManager;
    access::KnxPort::Ptr _knxPort;
    // Cancel bookkeeping: a cancel while calls run moves the generation on (each running call
    // compares it with its own); one while none runs is kept as pending for the next call.
    mutable std::mutex _cancelLock;
    unsigned long _cancelGeneration = 0;
    unsigned int _runningCalls = 0;
    bool _cancelPending = false;
};

}  // namespace vormek::services
