/*
 * Reads and writes the extended property header at bytes 0 to 6 for every class built on
 * ExtendedPropertyFrameOf. The object instance and the property id are 12 bits each and share byte
 * 5, so each setter clears only its own nibble before setting it, leaving the other field as it
 * was. writeDefaults is called from the template's init after the bytes are made the frame's own.
 * describeHeader gives the subclasses one common first part for their descriptions.
 */
#include "frame/knx/ExtendedPropertyFrame.h"

#include "frame/knx/ApduBits.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {
constexpr std::size_t ApciEnd = 2;
constexpr std::size_t ObjectTypeOffset = 2;
constexpr std::size_t InstanceHighOffset = 4;
constexpr std::size_t SharedNibbleOffset = 5;
constexpr std::size_t PropertyIdLowOffset = 6;
constexpr unsigned char InstanceNibble = 0xF0;
constexpr unsigned char PropertyIdNibble = 0x0F;
}  // namespace

ExtendedPropertyFrame::ExtendedPropertyFrame(const unsigned char* data, std::size_t length, bool view,
                                             std::size_t minimum)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimum);
}

ExtendedPropertyFrame::ExtendedPropertyFrame(std::size_t minimum) : AbstractProtocolFrame(minimum, minimum) {}

unsigned short ExtendedPropertyFrame::getApci() const {
    return readLongApci(*this);
}

unsigned short ExtendedPropertyFrame::getInterfaceObjectType() const {
    return getUInt16(ObjectTypeOffset);
}

unsigned short ExtendedPropertyFrame::getObjectInstance() const {
    // For example, byte 4 = 0x01 and byte 5 = 0x23 give (0x01 << 4) | 0x2 = 0x012, while the 0x3
    // left in byte 5 becomes the top of the property id.
    return static_cast<unsigned short>((getByte(InstanceHighOffset) << 4) | (getByte(SharedNibbleOffset) >> 4));
}

unsigned short ExtendedPropertyFrame::getPropertyId() const {
    return static_cast<unsigned short>(((getByte(SharedNibbleOffset) & PropertyIdNibble) << 8) |
                                       getByte(PropertyIdLowOffset));
}

void ExtendedPropertyFrame::setInterfaceObjectType(unsigned short value) {
    setUInt16(ObjectTypeOffset, value);
}

void ExtendedPropertyFrame::setObjectInstance(unsigned short value) {
    // For example, value 0x123 gives byte 4 = 0x12 (bits above 11 are cut off by the cast) and
    // puts 0x3 into the high nibble of byte 5.
    setByte(InstanceHighOffset, static_cast<unsigned char>(value >> 4));
    clearBits(SharedNibbleOffset, InstanceNibble);
    setBits(SharedNibbleOffset, static_cast<unsigned char>((value & 0x0F) << 4));
}

void ExtendedPropertyFrame::setPropertyId(unsigned short value) {
    clearBits(SharedNibbleOffset, PropertyIdNibble);
    setBits(SharedNibbleOffset, static_cast<unsigned char>((value >> 8) & PropertyIdNibble));
    setByte(PropertyIdLowOffset, static_cast<unsigned char>(value));
}

void ExtendedPropertyFrame::writeDefaults(unsigned short apci) {
    writeLongApci(*this, apci);
    setByte(InstanceHighOffset, 0x00);
    clearBits(SharedNibbleOffset, InstanceNibble);
    // With byte 4 at zero, the 0x10 makes the object instance 1.
    setBits(SharedNibbleOffset, 0x10);
    // High nibble 0 and low byte 1 make the property id 1.
    clearBits(SharedNibbleOffset, PropertyIdNibble);
    setByte(PropertyIdLowOffset, 0x01);
}

void ExtendedPropertyFrame::describeHeader(utility::PropertyCollection& target, const std::string& name) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, name);
    // Each call is given the offset just after its field: 2, then 2 + 2 = 4, then 6 and 7.
    describeFieldWithin(target, "apci", ApciEnd, [this] { return getApci(); });
    describeFieldWithin(target, "interface_object_type", ObjectTypeOffset + 2,
                        [this] { return getInterfaceObjectType(); });
    describeFieldWithin(target, "object_instance", SharedNibbleOffset + 1, [this] { return getObjectInstance(); });
    describeFieldWithin(target, "property_id", PropertyIdLowOffset + 1, [this] { return getPropertyId(); });
}

bool ExtendedPropertyFrame::sameObjectAs(const ExtendedPropertyFrame& request) const {
    // The property id is not compared, so an answer for a different property of the same object
    // still matches.
    return getInterfaceObjectType() == request.getInterfaceObjectType() &&
           getObjectInstance() == request.getObjectInstance();
}

}  // namespace vormek::frame::knx
