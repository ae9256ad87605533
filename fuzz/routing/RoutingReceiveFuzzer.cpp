// Datagrams from the network into the routing port's receive path: dispatch by service type,
// routing busy and lost-message handling, the link-layer filters, in link-layer and raw mode.
#include "access/core/AccessPacket.h"
#include "access/ip/routing/RoutingPort.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static vormek::access::RoutingPort* port = [] {
        Poco::Logger::root().setLevel(Poco::Message::PRIO_FATAL);
        return new vormek::access::RoutingPort();
    }();
    if (size == 0)
        return 0;
    // The first byte picks the layer and the destination filter.
    port->setProperty("knx.layer", (data[0] & 1) != 0 ? 1u : 4u);
    port->setProperty("knx.ip.routing.filter_destination", (data[0] & 2) != 0);
    const std::vector<unsigned char> datagram(data + 1, data + size);
    // Frames the port cannot read are counted and dropped: nothing received may throw.
    port->onKnxNetIpPacket(std::make_shared<vormek::access::KnxNetIpPacket>(datagram));
    return 0;
}
