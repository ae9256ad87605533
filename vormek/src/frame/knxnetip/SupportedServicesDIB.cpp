/*
 * Reads service family blocks as lists of two-byte views. A ServiceFamily checks its size and
 * reads the id and version from bytes 0 and 1. The DIB classes slice the range their length byte
 * covers and cut it into such entries. SecureServicesDIB reuses the same layout unchanged.
 */
#include "frame/knxnetip/SupportedServicesDIB.h"

#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/Structure.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

ServiceFamily::ServiceFamily(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(Size);
}

unsigned char ServiceFamily::getId() const {
    return getByte(0);
}

unsigned char ServiceFamily::getVersion() const {
    return getByte(1);
}

void ServiceFamily::init() {
    AbstractProtocolFrame::init();
    setByte(0, 0);
    setByte(1, 1);
}

void ServiceFamily::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "ServiceFamily");
    describeField(properties, "id", [this] { return getId(); });
    describeField(properties, "version", [this] { return getVersion(); });
}

SupportedServicesDIB::SupportedServicesDIB(unsigned char* data, std::size_t length, bool view)
    : DIB(data, length, view) {}

std::vector<ServiceFamily> SupportedServicesDIB::getServiceFamilies() const {
    // A length byte of 8 gives bytes 2-7 and three families; 9 gives the same three, with the last
    // byte left over.
    return entriesOf<ServiceFamily>(getBlockRange(2), ServiceFamily::Size);
}

SecureServicesDIB::SecureServicesDIB(unsigned char* data, std::size_t length, bool view)
    : SupportedServicesDIB(data, length, view) {}

}  // namespace vormek::frame::knxnetip
