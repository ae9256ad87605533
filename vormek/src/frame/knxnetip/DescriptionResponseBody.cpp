/*
 * Finds the blocks of a description response by chaining length bytes: the first block starts at
 * 0, the second at the first block's length byte, and the rest follow the second block's length
 * byte. Construction checks nothing; each accessor checks only what it reads.
 */
#include "frame/knxnetip/DescriptionResponseBody.h"

#include "frame/knxnetip/Structure.h"

namespace vormek::frame::knxnetip {

DescriptionResponseBody::DescriptionResponseBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

DescriptionResponseBody::DescriptionResponseBody(const Buffer& body) : AbstractProtocolFrame(body) {}

DeviceInformationDIB DescriptionResponseBody::getDeviceInformationDib() const {
    return viewAs<DeviceInformationDIB>(structureAt(*this, 0));
}

SupportedServicesDIB DescriptionResponseBody::getSupportedServicesDib() const {
    // The first block's length byte is the second block's offset.
    return viewAs<SupportedServicesDIB>(structureAt(*this, getByte(0)));
}

std::size_t DescriptionResponseBody::otherDibsOffset() const {
    const std::size_t second = getByte(0);
    // For example, if the first length is 54 and the second is 10, further blocks start at 64.
    return second + getByte(second);
}

bool DescriptionResponseBody::hasOtherDibs() const {
    return getRemainingSize(otherDibsOffset()) != 0;
}

Buffer DescriptionResponseBody::getOtherDibs() const {
    return getSubBuffer(otherDibsOffset());
}

}  // namespace vormek::frame::knxnetip
