/*
 * One layout serves the read, response and write APDUs. The base class enforces the 6-byte minimum
 * and decodes object type, 12-bit property id and test info. describeParameter writes the shared
 * description. Each subclass only writes its own APCI in init, and passes its frame name and
 * test-info key, "test_info_response" for the response. Only the read makes the getters public.
 */
#include "frame/knx/SystemNetworkParameter.h"

#include "frame/OwnBytes.h"
#include "frame/knx/ApduBits.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {
constexpr std::size_t ObjectTypeOffset = 2;
constexpr std::size_t PropertyIdHighOffset = 4;
constexpr std::size_t PropertyIdLowNibbleOffset = 5;
constexpr std::size_t TestInfoOffset = 6;
}  // namespace

SystemNetworkParameterFrame::SystemNetworkParameterFrame(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    // Six bytes cover the APCI, object type and property id; the test info may be empty.
    requireSize(minimumSize);
}

unsigned short SystemNetworkParameterFrame::getObjectType() const {
    // Bytes 2-3 read as one 16-bit value.
    return getUInt16(ObjectTypeOffset);
}

unsigned short SystemNetworkParameterFrame::getPropertyId() const {
    // Byte 4 gives bits 11-4 and the high nibble of byte 5 gives bits 3-0: bytes 0x01 and 0x23
    // give 0x012.
    return static_cast<unsigned short>((getByte(PropertyIdHighOffset) << 4) |
                                       (getByte(PropertyIdLowNibbleOffset) >> 4));
}

Buffer SystemNetworkParameterFrame::getTestInfo() const {
    // Everything from offset 6 on; empty for a 6-byte frame.
    return getSubBuffer(TestInfoOffset);
}

void SystemNetworkParameterFrame::describeParameter(utility::PropertyCollection& target, const std::string& name,
                                                    const std::string& testInfoKey) const {
    // The generic "frame.data" and "frame.size" come first, then the name and the decoded fields.
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, name);
    describeField(target, "apci", [this] { return readLongApci(*this); });
    describeField(target, "object_type", [this] { return getObjectType(); });
    describeField(target, "pid", [this] { return getPropertyId(); });
    // The test info as one value from offset 6 to the end, under the key the subclass chose.
    describeField(target, testInfoKey, [this] { return getBytesValue(TestInfoOffset); });
}

SystemNetworkParameterRead::SystemNetworkParameterRead(const unsigned char* data, std::size_t length, bool view)
    : SystemNetworkParameterFrame(data, length, view) {}

void SystemNetworkParameterRead::init() {
    // Base init first, then the frame's own bytes, then the APCI. The same order holds in all
    // three subclasses.
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeLongApci(*this, apci);
}

void SystemNetworkParameterRead::toProperties(utility::PropertyCollection& target) const {
    describeParameter(target, "SystemNetworkParameterRead", "test_info");
}

SystemNetworkParameterResponse::SystemNetworkParameterResponse(const unsigned char* data, std::size_t length,
                                                               bool view)
    : SystemNetworkParameterFrame(data, length, view) {}

void SystemNetworkParameterResponse::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeLongApci(*this, apci);
}

void SystemNetworkParameterResponse::toProperties(utility::PropertyCollection& target) const {
    describeParameter(target, "SystemNetworkParameterResponse", "test_info_response");
}

SystemNetworkParameterWrite::SystemNetworkParameterWrite(const unsigned char* data, std::size_t length, bool view)
    : SystemNetworkParameterFrame(data, length, view) {}

void SystemNetworkParameterWrite::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeLongApci(*this, apci);
}

void SystemNetworkParameterWrite::toProperties(utility::PropertyCollection& target) const {
    describeParameter(target, "SystemNetworkParameterWrite", "test_info");
}

}  // namespace vormek::frame::knx
