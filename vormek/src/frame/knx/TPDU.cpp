/*
 * Describes one TPCI octet as four bit fields. The default constructor makes a one-byte frame, and
 * the other constructor rejects fewer than one byte.
 */
#include "frame/knx/TPDU.h"

#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

TPDU::TPDU() : AbstractProtocolFrame(minimumSize, minimumSize) {}

TPDU::TPDU(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

void TPDU::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "TPDU");
    // For octet 0x46 the fields read flag 0, numbered 1, sequence number 1 and control 2.
    describeField(target, "data_control_flag", [this] { return static_cast<unsigned char>(getByte(0) >> 7); });
    describeField(target, "numbered", [this] { return static_cast<unsigned char>((getByte(0) >> 6) & 0x01); });
    describeField(target, "seq_no", [this] { return static_cast<unsigned char>((getByte(0) >> 2) & 0x0F); });
    describeField(target, "control_data", [this] { return static_cast<unsigned char>(getByte(0) & 0x03); });
}

}  // namespace vormek::frame::knx
