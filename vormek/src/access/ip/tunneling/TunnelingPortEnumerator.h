// TunnelingPortEnumerator: turns the KNXnet/IP servers of a device search into tunnelling-port
// descriptions, one per server that offers tunnelling (service family 4), holding "port.type" and
// every property the tunnelling port takes from that server (TunnelingPort::applyDeviceDescription)
// with the layers it can offer. A server whose description fails is logged and skipped. The
// access-port enumerator passes the result of its shared search; the tunnelling port's own
// enumeration runs a search of its own. Runs on the caller's thread, keeps no state, never throws.
#pragma once

#include "access/ip/details/KnxNetIpDevice.h"
#include "utility/PropertyCollection.h"

#include <vector>

namespace vormek::access {

class TunnelingPortEnumerator
{
public:
    // Searches on every local interface (KNXnet/IP port 3671), then describes what it found.
    static void enumeratePorts(std::vector<utility::PropertyCollection>& descriptions);
    static void enumerate(const std::vector<KnxNetIpDevice>& devices,
                          std::vector<utility::PropertyCollection>& descriptions);
};

}  // namespace vormek::access
