// DeviceService: the base of the services addressed to one device by its individual address
// ("input.IndividualAddress", default 0x1101), with the largest APDU the device accepts
// ("input.MaxApduLength", 15..254, default 15) and the transport mode ("input.ConnectionOriented":
// T_Data_Connected when true, T_Data_Individual otherwise). Its prepareFrame addresses a request
// to the device with system priority; its check refuses address 0 and a maximum APDU length out
// of range. A concrete service with more inputs calls DeviceService::check first.
#pragma once

#include "services/Service.h"

namespace vormek::services {

class DeviceService : public Service
{
public:
    using Ptr = std::shared_ptr<DeviceService>;

    explicit DeviceService(std::shared_ptr<ServicePort> servicePort);

    void setIndividualAddress(unsigned short address);
    void setMaxApduLength(unsigned short length);
    void setConnectionOriented(bool connectionOriented);

    // addressFromVar of "input.IndividualAddress" (ServicesException 0x2000 when it holds none).
    unsigned short getIndividualAddress() const;
    // "input.MaxApduLength" as unsigned short.
    unsigned short getMaxApduLength() const;
    // "input.ConnectionOriented" as bool.
    bool isConnectionOriented() const;
    // "input.MaxApduLength" less the overhead the port's stack reports for the target (0 in this
    // system); 0 when the maximum does not exceed the overhead. ServicePortNotSetException
    // (0x2002) without port, AccessPortNotSetException (0x200D) without KNX port.
    unsigned short usableApduLength() const;

    // Service's part, then T_Data_Connected or T_Data_Individual, normal broadcast flag,
    // destination "input.IndividualAddress", system priority.
    void prepareFrame(knx::cemi::Frame& frame) override;
    // InvalidInputParameterException (0x2005) "input.IndividualAddress" for address 0, and
    // "input.MaxApduLength (valid range = 15 - 254)" for a length out of range.
    void check() override;
};

}  // namespace vormek::services
