// BroadcastService: the base of the services sent as a broadcast (group destination 0), normal or,
// with "input.SystemBroadcast" true, system broadcast; its prepareFrame addresses a request so.
#pragma once

#include "services/Service.h"

namespace vormek::services {

class BroadcastService : public Service
{
public:
    using Ptr = std::shared_ptr<BroadcastService>;

    explicit BroadcastService(std::shared_ptr<ServicePort> servicePort);

    void setSystemBroadcast(bool systemBroadcast);
    bool isSystemBroadcast() const;

    // Service's part, then group destination 0, broadcast flag 0 for a system broadcast (else 1),
    // system priority.
    void prepareFrame(knx::cemi::Frame& frame) override;
};

}  // namespace vormek::services
