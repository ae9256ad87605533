#include "services/Transaction.h"

#include "access/core/PortKeys.h"
#include "connector/QueueConnector.h"
#include "kernel/tl/TransportLayerConnection.h"
#include "knx/AbstractFrame.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "services/Service.h"
#include "services/ServicesException.h"

#include <typeinfo>

namespace vormek::services {

namespace {

constexpr unsigned char LDataCon = 0x2E;

using Wait = std::function<access::KnxPacket::Ptr(ServicePort&, connector::Connector&)>;

// One exchange with a device at a time: its answer must not meet another thread's request.
kernel::DestinationTurns::Turn takeTurnFor(ServicePort& port, const knx::AbstractFrame& request)
{
    const knx::TpduType tpdu = knx::getTpduType(request);
    if (tpdu == knx::T_Data_Connected || tpdu == knx::T_Data_Individual)
        return port.takeTurn(request.getDestinationAddress());
    return {};
}

// Runs the steps from the moment the request is handed to the port: from then on a request that
// writes may have reached the device once its telegram went to the link (`sent`,
// ServicePort::send), whatever ends the steps.
template <typename Steps>
auto afterHandOver(RequestEffect effect, const bool& sent, Steps&& steps)
{
    try {
        return steps();
    } catch (const OperationCancelledException&) {
        if (effect == RequestEffect::Writes && sent)
            throw CancelledAfterWriteException();
        throw;
    } catch (const ServicesException&) {
        if (effect == RequestEffect::Writes && sent)
            rethrowAfterWrite();
        throw;
    }
}

// Takes from the queue everything up to the request's own confirmation and drops it: the queue
// is filled in the order in which the kernel delivers, so what came before the confirmation came
// before the device had the request. The template is the request itself, so a connected one
// waits as long as its answer would and ends with its connection. True when the confirmation is
// positive (on a connection: the partner's T_ACK).
bool dropUntilConfirmed(ServicePort& port, connector::Connector& queue, knx::AbstractFrame& request,
                        unsigned int timeoutMs)
{
    std::vector<unsigned char> bytes;
    request.encode(bytes);
    knx::cemi::L_Data confirmation;
    confirmation.decode(bytes);
    const unsigned short destination = request.getDestinationAddress();
    const knx::TpduType tpdu = knx::getTpduType(request);
    const auto confirms = [&]() {
        return confirmation.getMessageCode() == LDataCon && confirmation.getDestinationAddress() == destination
               && knx::getTpduType(confirmation) == tpdu;
    };
    port.waitForResponse(queue, confirmation, timeoutMs, confirms, destination);
    return confirmation.getConfirm() == 0;
}

// How long a request whose first sending on a connection was confirmed negatively waits for the
// partner's T_ACK of a repetition, beyond the confirmation wait of connected telegrams that the
// service port adds: as long as the connection repeats it (each sending after the
// acknowledgement time-out, and the port's wait for its confirmation), so that every sending the
// connection makes is waited for. The connection ends itself after its last repetition, which ends
// the wait earlier.
unsigned int repetitionsWaitMs(ServicePort& port)
{
    using kernel::TransportLayerConnection;
    const auto confirmMs = port.getKnxPort()->getProperty(access::keys::LDataConfirmTimeout, 0U).convert<unsigned int>();
    return TransportLayerConnection::AckTimeoutMs + (TransportLayerConnection::MaxRepetitions + 1) * confirmMs;
}

// Sends the request and drops what the queue holds up to its own confirmation. True when the
// request was confirmed positively: by its L_Data.con, or on a connection by the partner's T_ACK,
// also of a repetition after the first sending was confirmed negatively. False when it was
// confirmed negatively; NegativeConfirmException when, after that, its own confirmation did not
// come at all (a connection whose partner acknowledged none of its sendings). A caller that gives
// up before the confirmation (a cancel, a closed port, also one that meets the send's negative
// confirmation) ends the connection, which would go on repeating the data on its own: nothing more
// of the request goes out once the caller was told.
bool sendUntilConfirmed(ServicePort& port, connector::Connector& queue, knx::AbstractFrame& request,
                        unsigned int timeoutMs, bool& sent)
{
    const bool connected = knx::getTpduType(request) == knx::T_Data_Connected;
    bool confirmed = false;
    const auto giveUp = [&] {
        if (connected)
            port.endConnection(request.getDestinationAddress());
    };
    try {
        confirmed = sendConfirmed(port, request, &sent);
        const bool repeating = connected && !confirmed;
        return dropUntilConfirmed(port, queue, request, repeating ? repetitionsWaitMs(port) : timeoutMs) || confirmed;
    } catch (const ResponseTimeoutException&) {
        giveUp();
        if (confirmed)
            throw;
        throw NegativeConfirmException();
    } catch (...) {
        giveUp();
        throw;
    }
}

// The transaction around one response wait: the queue is open before the request goes out.
access::KnxPacket::Ptr transact(Service& service, knx::AbstractFrame& request, knx::AbstractFrame& response,
                                RequestEffect effect, const Wait& wait)
{
    ServicePort& port = service.getServicePort();
    // Turn, send and wait are one call for a cancel: one that comes between two of them ends the next.
    const ServicePort::Exchange exchange(port);
    const auto receiveConnector = port.receiveConnectorPtr();
    const kernel::DestinationTurns::Turn turn = takeTurnFor(port, request);
    connector::ScopedQueueConnectorRxQueue queue(*receiveConnector);
    if (knx::getTpduType(request) == knx::T_Data_Connected && knx::getTpduType(response) == knx::T_Data_Individual)
        response.setNumbered(true);
    bool sent = false;
    return afterHandOver(effect, sent, [&]() {
        const bool confirmed = sendUntilConfirmed(port, queue, request, service.getTimeout(), sent);
        try {
            return wait(port, queue);
        } catch (const ResponseTimeoutException&) {
            if (confirmed)
                throw;
            throw NegativeConfirmException();
        }
    });
}

}  // namespace

bool sendConfirmed(ServicePort& port, knx::AbstractFormatter& request, bool* handedOver)
{
    try {
        port.send(request, ConfirmTimeoutMs, handedOver);
        return true;
    } catch (const NegativeConfirmException&) {
        return false;
    }
}

bool sendWrite(ServicePort& port, knx::AbstractFrame& request)
{
    const ServicePort::Exchange exchange(port);
    const auto receiveConnector = port.receiveConnectorPtr();
    const kernel::DestinationTurns::Turn turn = takeTurnFor(port, request);
    connector::ScopedQueueConnectorRxQueue queue(*receiveConnector);
    bool sent = false;
    return afterHandOver(RequestEffect::Writes, sent, [&]() {
        try {
            return sendUntilConfirmed(port, queue, request, ConfirmTimeoutMs, sent);
        } catch (const NegativeConfirmException&) {
            // A connection whose partner acknowledged none of its sendings.
            return false;
        }
    });
}

void rethrowAfterWrite()
{
    try {
        throw;
    } catch (const NoResponseFromDeviceException& e) {
        // Also a negative confirmation: the device's acknowledgement on the line may have been lost.
        throw WriteOutcomeUnknownException(e.displayText());
    } catch (const DisconnectedException& e) {
        throw WriteOutcomeUnknownException(e.displayText());
    } catch (const ConfirmTimeoutException& e) {
        throw WriteOutcomeUnknownException(e.displayText());
    } catch (const ConnectionFailedException& e) {
        throw WriteOutcomeUnknownException(e.displayText());
    } catch (const RefusedRepetitionException& e) {
        // The sending before the refused one may have reached the device; the refusal is why.
        throw WriteOutcomeUnknownException(e.displayText(), e);
    } catch (const ServicesException& e) {
        // The port's own failure of a send it had taken (an unacknowledged one, say): an earlier
        // sending may have reached the device.
        if (typeid(e) != typeid(ServicesException))
            throw;
        throw WriteOutcomeUnknownException(e.displayText());
    }
}

access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response, RequestEffect effect)
{
    const unsigned short source = request.getDestinationAddress();
    return transact(service, request, response, effect, [&](ServicePort& port, connector::Connector& queue) {
        return port.waitForResponse(queue, response, service.getTimeout(), source, 0);
    });
}

access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response, const MatchFunction& match,
                                               RequestEffect effect)
{
    const unsigned short partner = request.getDestinationAddress();
    return transact(service, request, response, effect, [&](ServicePort& port, connector::Connector& queue) {
        return port.waitForResponse(queue, response, service.getTimeout(), match, partner);
    });
}

}  // namespace vormek::services
