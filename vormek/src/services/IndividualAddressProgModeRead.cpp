/*
 * Collects the addresses of the devices that answer one broadcast individual address read. execute
 * registers a handler on the receive connector, sends the request, waits, and then closes a shared
 * Collector. The handler and the service meet only in that collector, under its mutex.
 */
#include "services/IndividualAddressProgModeRead.h"

#include "connector/ConnectorNotificationHandler.h"
#include "connector/QueueConnector.h"
#include "knx/ApplicationScaffolds.h"
#include "services/ServiceKeys.h"
#include "services/Transaction.h"

#include <mutex>

namespace vormek::services {


// The addresses of one read. The notification thread offers every received telegram while the
// read is open; close hands the addresses to the service and ignores whatever comes later.
class IndividualAddressProgModeRead::Collector
{
public:
    void offer(const connector::PacketPtr& packet)
    {
        unsigned short source = 0;
        try {
            knx::IndividualAddress_Response_Scaffold response;
            response.decode(packet->getBuffer());
            // Anything that does not decode as a valid response, or throws while decoding, is
            // dropped without error, because every received telegram is offered here.
            if (!response.isValid())
                return;
            source = response.getSourceAddress();
        } catch (...) {
            return;
        }
        // Decoding runs outside the lock. Only the open check and the append are guarded, so close
        // waits at most for one push_back.
        std::lock_guard<std::mutex> guard(_lock);
        if (_open)
            _addresses.push_back(source);
    }

    std::vector<unsigned short> close()
    {
        std::lock_guard<std::mutex> guard(_lock);
        _open = false;
        // Returns a copy taken under the lock; offers that arrive afterwards see _open false and
        // append nothing.
        return _addresses;
    }

private:
    std::mutex _lock;
    bool _open = true;
    std::vector<unsigned short> _addresses;
};

IndividualAddressProgModeRead::IndividualAddressProgModeRead(const Service& parent)
    : BroadcastService(parent.servicePortPtr())
{
    setProperty(keys::ServiceType, std::string("IndividualAddressProgModeRead"));
    setProperty(keys::InputSystemBroadcast, false);
    setProperty(keys::InputWaitTime, DefaultWaitTimeMs);
    setProperty(keys::OutputIndividualAddresses, std::vector<unsigned short>());
    // copyInputs runs after the defaults, so the parent's values replace them.
    copyInputs(parent, *this);
}

bool IndividualAddressProgModeRead::call(unsigned int waitTimeMs)
{
    setProperty(keys::InputWaitTime, waitTimeMs);
    return run();
}

bool IndividualAddressProgModeRead::execute()
{
    ServicePort& port = getServicePort();
    const std::shared_ptr<connector::QueueConnector> receiver = port.receiveConnectorPtr();
    const unsigned int waitTimeMs = getProperty(keys::InputWaitTime).convert<unsigned int>();

    // The handler keeps the collector alive; the service reads it only after the wait.
    const auto collector = std::make_shared<Collector>();
    std::vector<unsigned short> addresses;
    {
        // The handler is connected before the request goes out, so an answer that arrives right
        // after the send is not missed.
        connector::ScopedAsyncNotification notification(*receiver);
        // The lambda captures the shared_ptr, which keeps the collector alive for as long as the
        // handler holds it.
        notification.connect([collector](connector::PacketPtr packet) { collector->offer(packet); });
        knx::IndividualAddress_Read_Scaffold request;
        prepareFrame(request);
        port.send(request, ConfirmTimeoutMs);
        // No answer shortens this wait, because the collector signals nothing back to the service.
        port.waitCancellable(waitTimeMs);
        addresses = collector->close();
    }
    // This is stored only after a complete wait; an empty list is a valid result.
    setProperty(keys::OutputIndividualAddresses, addresses);
    return true;
}

std::vector<unsigned short> IndividualAddressProgModeRead::ServiceOutput::getIndividualAddresses() const
{
    return get<std::vector<unsigned short>>(keys::OutputIndividualAddresses);
}

}  // namespace vormek::services
