/*
 * Decides for each received packet whether the port keeps it, reading the port's properties anew
 * on every call rather than caching them.
 */
#include "kernel/ReceivedPacketFilter.h"

#include "access/core/AccessPacket.h"
#include "access/core/PortKeys.h"
#include "access/core/details/RfDomainAddressFilter.h"
#include "knx/Telegrams.h"

namespace vormek::kernel {

namespace {

constexpr unsigned int RfMedium = 0x10;

}  // namespace

bool acceptReceivedPacket(const connector::PacketPtr& packet, const connector::Connector* port)
{
    // A packet that does not convert to a KNX packet, or a call without a port, is accepted
    // without any check.
    auto knxPacket = access::toKnxPacket(packet, false);
    if (!knxPacket || !port)
        return true;
    const unsigned int mediaTypes = port->getProperty(access::keys::MediaTypes, 0U).convert<unsigned int>();
    if ((mediaTypes & RfMedium) == 0)
        return true;

    const auto domainAddress =
        port->getProperty(access::keys::RfDomainAddress).extract<std::vector<unsigned char>>();
    if (!access::RfDomainAddressFilter::filter(*knxPacket, domainAddress))
        return false;

    knx::cemi::L_Data_Ind indication;
    try {
        // A buffer that does not decode as an L_Data.ind is accepted: only decodable frames with
        // an individual destination are checked against the port's own address.
        indication.decode(knxPacket->getBuffer());
    } catch (const Poco::Exception&) {
        return true;
    }
    if (!indication.isValid() || !indication.isIndividualDestination())
        return true;
    const unsigned int destination = indication.getDestinationAddress();
    const unsigned int own = port->getProperty(access::keys::IndividualAddress, 0U).convert<unsigned int>();
    // Destination 0 passes on every RF port; with own address 0x1105, destinations 0 and 0x1105
    // are accepted and 0x1106 is refused.
    return destination == 0 || destination == own;
}

}  // namespace vormek::kernel
