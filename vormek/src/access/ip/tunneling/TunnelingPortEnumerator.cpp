/*
 * Builds tunnelling-port descriptions from a KNXnet/IP device search. enumeratePorts runs the
 * search and passes the devices to enumerate, which keeps servers of the tunnelling family and
 * turns each into a property collection through describe. describe sets the port type and lets
 * TunnelingPort::applyDeviceDescription fill in the server's values. It then sets the announced
 * server port and the layer choices. Failures are logged, per server or for the whole search, so
 * one bad server does not cost the others.
 */
#include "access/ip/tunneling/TunnelingPortEnumerator.h"

#include "access/core/LayerText.h"
#include "access/core/PortKeys.h"
#include "access/core/PortTypeKeys.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>

namespace vormek::access {

namespace {

// Family numbers are passed to supportsServiceFamily as they stand.
constexpr unsigned char TunnelingFamily = 4;
constexpr unsigned char RoutingFamily = 5;
// The layers are bits: a mask of 3 offers both the link layer and busmonitor.
constexpr unsigned int LinkLayer = 1;
constexpr unsigned int BusmonitorLayer = 2;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.TunnelingPortEnumerator");
    return instance;
}

utility::PropertyCollection describe(const KnxNetIpDevice& device)
{
    utility::PropertyCollection description;
    description.setProperty(connector::keys::PortType, portTypes::Tunneling);
    TunnelingPort::applyDeviceDescription(description, device);
    // The server's control endpoint as it announced it: a server need not serve on 3671.
    if (device.getPort() != 0)
        description.setProperty(keys::TunnelingServerPort, device.getPort());
    // A router's tunnel offers the link layer only.
    const unsigned int layers = device.supportsServiceFamily(RoutingFamily) ? LinkLayer : LinkLayer | BusmonitorLayer;
    // The link layer is always the first item. Busmonitor is added only when its bit is set, so a
    // server without routing gets two items.
    utility::EnumItems items{{layerToString(LinkLayer), static_cast<int>(LinkLayer)}};
    if ((layers & BusmonitorLayer) != 0)
        items.emplace_back(layerToString(BusmonitorLayer), static_cast<int>(BusmonitorLayer));
    utility::setEnumItems(description, keys::Layer, items);
    return description;
}

}  // namespace

void TunnelingPortEnumerator::enumeratePorts(std::vector<utility::PropertyCollection>& descriptions)
{
    try {
        KnxNetIpDeviceEnumerator search;
        // A failing search is logged, and descriptions keeps whatever it held before.
        enumerate(search.search(), descriptions);
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
    }
}

void TunnelingPortEnumerator::enumerate(const std::vector<KnxNetIpDevice>& devices,
                                        std::vector<utility::PropertyCollection>& descriptions)
{
    for (const auto& device : devices) {
        if (!device.supportsServiceFamily(TunnelingFamily))
            continue;
        try {
            // A server whose description throws is logged and skipped; the descriptions already
            // added stay.
            descriptions.push_back(describe(device));
        } catch (const Poco::Exception& e) {
            logger().error(e.displayText());
        }
    }
}

}  // namespace vormek::access
