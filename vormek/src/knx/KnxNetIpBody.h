// Base of every KNXnet/IP body formatter: the body's fields in wire order, plus the service type a
// frame around it must carry and whether the frame checks its header against that type
// (knx/KnxNetIpFrame.h).
#pragma once

#include "knx/Formatter.h"

namespace vormek::knx {

class KnxNetIpBody : public Formatter
{
public:
    unsigned short getServiceType() const { return _serviceType; }
    bool checksServiceType() const { return _checksServiceType; }

protected:
    explicit KnxNetIpBody(unsigned short serviceType, bool checksServiceType = true)
        : _serviceType(serviceType), _checksServiceType(checksServiceType)
    {}

private:
    unsigned short _serviceType;
    bool _checksServiceType;
};

}  // namespace vormek::knx
