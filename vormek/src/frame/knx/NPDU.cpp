/*
 * Describes the single length octet of a cEMI data telegram as a frame of its own.
 */
#include "frame/knx/NPDU.h"

#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

NPDU::NPDU() : AbstractProtocolFrame(minimumSize, minimumSize) {}

NPDU::NPDU(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

void NPDU::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "NPDU");
    // The whole octet is read without masking, so any value from 0 to 255 is shown.
    describeField(target, "length", [this] { return getByte(0); });
}

}  // namespace vormek::frame::knx
