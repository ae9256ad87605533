/*
 * Accesses the six header bytes of a KNXnet/IP datagram at fixed offsets: header length at 0,
 * protocol version at 1, service type at 2..3 and total length at 4..5. KnxNetIpFrame views its
 * own first bytes through this class, so the setters write straight into the frame. The total
 * length counts header plus body and is kept in step by the frame's setBody, not here.
 */
#include "frame/knxnetip/KnxNetIpHeader.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

KnxNetIpHeader::KnxNetIpHeader() : AbstractProtocolFrame(Size, Size) {
    // A standalone header of exactly 6 bytes, initialised to length 6, ProtocolVersion10 and total
    // length 6.
    init();
}

KnxNetIpHeader::KnxNetIpHeader(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // At least 6 bytes are required; a view may be longer, as with KnxNetIpFrame::getHeader when
    // byte 0 exceeds 6.
    requireSize(Size);
}

unsigned char KnxNetIpHeader::getHeaderLength() const {
    return getByte(0);
}

unsigned char KnxNetIpHeader::getProtocolVersion() const {
    return getByte(1);
}

unsigned short KnxNetIpHeader::getServiceType() const {
    return getUInt16(2);
}

void KnxNetIpHeader::setServiceType(unsigned short serviceType) {
    setUInt16(2, serviceType);
}

unsigned short KnxNetIpHeader::getTotalLength() const {
    return getUInt16(4);
}

void KnxNetIpHeader::setTotalLength(unsigned short totalLength) {
    setUInt16(4, totalLength);
}

void KnxNetIpHeader::init() {
    AbstractProtocolFrame::init();
    setByte(0, static_cast<unsigned char>(Size));
    setByte(1, ProtocolVersion10);
    // Total length 6 describes a datagram with an empty body. The service type is left as the base
    // init leaves it and must be set separately.
    setTotalLength(static_cast<unsigned short>(Size));
}

void KnxNetIpHeader::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "KnxNetIpHeader");
    describeField(properties, "header_length", [this] { return getHeaderLength(); });
    describeField(properties, "protocol_version", [this] { return getProtocolVersion(); });
    describeField(properties, "service_type_id", [this] { return getServiceType(); });
    describeField(properties, "total_length", [this] { return getTotalLength(); });
}

}  // namespace vormek::frame::knxnetip
