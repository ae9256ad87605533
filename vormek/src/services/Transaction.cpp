#include "services/Transaction.h"

#include "connector/QueueConnector.h"
#include "knx/AbstractFrame.h"
#include "knx/Tpdu.h"
#include "services/Service.h"
#include "services/ServicesException.h"

namespace vormek::services {

namespace {

// The transaction around one response wait: the queue is open before the request goes out.
access::KnxPacket::Ptr transact(Service& service, knx::AbstractFrame& request, knx::AbstractFrame& response,
                                const std::function<access::KnxPacket::Ptr(ServicePort&, connector::Connector&)>& wait)
{
    ServicePort& port = service.getServicePort();
    // Turn, send and wait are one call for a cancel: one that comes between two of them ends the next.
    const ServicePort::Exchange exchange(port);
    const auto receiveConnector = port.receiveConnectorPtr();
    // One exchange with a device at a time: its answer must not meet another thread's request.
    kernel::DestinationTurns::Turn turn;
    const knx::TpduType tpdu = knx::getTpduType(request);
    if (tpdu == knx::T_Data_Connected || tpdu == knx::T_Data_Individual)
        turn = port.takeTurn(request.getDestinationAddress());
    connector::ScopedQueueConnectorRxQueue queue(*receiveConnector);
    const bool confirmed = sendConfirmed(port, request);
    if (knx::getTpduType(request) == knx::T_Data_Connected && knx::getTpduType(response) == knx::T_Data_Individual)
        response.setNumbered(true);
    try {
        return wait(port, queue);
    } catch (const ResponseTimeoutException&) {
        if (confirmed)
            throw;
        throw NegativeConfirmException();
    }
}

}  // namespace

bool sendConfirmed(ServicePort& port, knx::AbstractFormatter& request)
{
    try {
        port.send(request, ConfirmTimeoutMs);
        return true;
    } catch (const NegativeConfirmException&) {
        return false;
    }
}

access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response)
{
    const unsigned short source = request.getDestinationAddress();
    return transact(service, request, response, [&](ServicePort& port, connector::Connector& queue) {
        return port.waitForResponse(queue, response, service.getTimeout(), source, 0);
    });
}

access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response, const MatchFunction& match)
{
    const unsigned short partner = request.getDestinationAddress();
    return transact(service, request, response, [&](ServicePort& port, connector::Connector& queue) {
        return port.waitForResponse(queue, response, service.getTimeout(), match, partner);
    });
}

}  // namespace vormek::services
