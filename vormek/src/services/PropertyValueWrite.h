// PropertyValueWrite: writes elements of one property of an interface object of a KNX device
// (A_PropertyValue_Write, answered by A_PropertyValue_Response) and, unless told otherwise, insists
// that the device echoes exactly the bytes written. It shares the exchange with PropertyValueRead
// (PropertyValueExchange.h).
#pragma once

#include "services/DeviceService.h"
#include "services/PropertyValueRead.h"

#include <memory>
#include <vector>

namespace vormek::services {

class PropertyValueWrite : public DeviceService
{
public:
    using Ptr = std::shared_ptr<PropertyValueWrite>;
    // The response of the last run: the same outputs as a read.
    using ServiceOutput = PropertyValueRead::ServiceOutput;

    explicit PropertyValueWrite(std::shared_ptr<ServicePort> port);
    // A child of another service: the same port, and the parent's inputs over the defaults.
    explicit PropertyValueWrite(const Service& parent);

    // Store the inputs and run the service; the result is that of the run. A cancel once the
    // write went to the port is CancelledAfterWriteException (0x2003), one that went out and learned
    // nothing WriteOutcomeUnknownException (0x2011).
    bool call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
              unsigned char numberOfElements, unsigned short startIndex, const std::vector<unsigned char>& data,
              bool verifyResponseData);
    bool call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
              unsigned char numberOfElements, unsigned short startIndex, unsigned char value,
              bool verifyResponseData);

    // "input.SecretData": the bytes written are a secret (a key, an FDSK), so a failed echo check
    // names only the byte counts. Kept over later calls, like the other inputs. The known secret
    // items (FDSK, production keys; see WrittenDataCheck.h) are masked without it.
    void setSecretData(bool secret);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;

private:
    void writeDefaults();
};

}  // namespace vormek::services
