/*
 * Passes a received packet on unless it is an L_Data.ind with a valid RF additional-info entry, is
 * not a system broadcast, and carries an RF domain address that differs from the port's. It
 * decodes the cEMI indication first, then the RF entry from its additional information. Any decode
 * step that fails or throws lets the telegram pass.
 */
#include "access/core/details/RfDomainAddressFilter.h"

#include "knx/Telegrams.h"
#include "knx/cemi/AdditionalInfo.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RfDomainAddressFilter");
    return instance;
}

}  // namespace

bool RfDomainAddressFilter::filter(const KnxPacket& packet, const std::vector<unsigned char>& domainAddress)
{
    try {
        knx::cemi::L_Data_Ind indication;
        indication.decode(packet.getBuffer());
        if (!indication.isValid())
            return true;

        knx::cemi::RfAdditionalInfo rfInfo;
        const std::vector<unsigned char>& additionalInfo = indication.getAdditionalInfo();
        // Additional information shorter than one RF entry cannot hold one, so the telegram passes
        // without the entry being decoded.
        if (additionalInfo.size() < static_cast<std::size_t>(rfInfo.size()))
            return true;
        rfInfo.decode(additionalInfo);
        if (!rfInfo.isValid())
            return true;

        if (indication.isSystemBroadcast())
            return true;
        // This compares the whole vectors, so a domain address of another length never matches.
        return rfInfo.getDomainAddress() == domainAddress;
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(e.displayText());
        return true;
    }
}

}  // namespace vormek::access
