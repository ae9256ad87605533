// IndividualAddressProgModeRead: finds the devices whose programming mode is on. It sends one
// A_IndividualAddress_Read as a broadcast and, for "input.WaitTime" milliseconds, collects the
// source address of every A_IndividualAddress_Response that the kernel receives meanwhile (arrival
// order, duplicates kept) into "output.IndividualAddresses"; no answer is no error. The wait ends
// early as every wait of the service port does (ServicePort::waitCancellable): a cancel, the
// port's close or the manager's end ends the read with its exception, never with a result.
// IndividualAddressProgModeReadSingle runs it as a child and insists on exactly one answer.
//
// The answers are picked up on the receive connector's notification thread and handed over to the
// service through a guarded collector that the handler owns a share of, so a notification still
// running when the read ends touches neither the service nor its result.
#pragma once

#include "services/BroadcastService.h"
#include "services/ServiceOutput.h"

#include <memory>
#include <vector>

namespace vormek::services {

class IndividualAddressProgModeRead : public BroadcastService
{
public:
    using Ptr = std::shared_ptr<IndividualAddressProgModeRead>;

    static constexpr unsigned int DefaultWaitTimeMs = 500;

    class ServiceOutput : public services::ServiceOutput
    {
    public:
        using services::ServiceOutput::ServiceOutput;

        // Poco::InvalidAccessException when empty, Poco::BadCastException for another type.
        std::vector<unsigned short> getIndividualAddresses() const;
    };

    // A child of the parent service: its service port, and its inputs over the defaults.
    explicit IndividualAddressProgModeRead(const Service& parent);

    // Stores "input.WaitTime" and runs the service; the result is that of the run.
    bool call(unsigned int waitTimeMs);

    ServiceOutput output() const { return ServiceOutput(*this); }

    bool execute() override;

private:
    class Collector;
};

}  // namespace vormek::services
