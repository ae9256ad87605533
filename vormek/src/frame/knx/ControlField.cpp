/*
 * Reads, writes and describes the two control bytes through a small table of bit fields, each
 * given by a mask, a shift and a default. Getters mask the byte and shift the field down to bit 0;
 * init clears each field, then ORs in its shifted default. The owning constructors run init, so a
 * new field starts from the defaults. The view constructors only check that one byte is there.
 */
#include "frame/knx/ControlField.h"

#include "frame/OwnBytes.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {

// A bit field of the control byte: its mask and the position of its lowest bit.
struct BitField {
    unsigned char mask;
    unsigned int shift;
    // Kept unshifted: Priority's 3 becomes 3 << 2 = 0x0C when written.
    unsigned char defaultValue;
};

// The defaults of field 1 OR together as 0x80 | 0x20 | 0x10 | 0x0C = 0xBC, which leaves bit 6 and
// bits 1-0 clear.
constexpr BitField FrameType{0x80, 7, 1};
constexpr BitField Repeat{0x20, 5, 1};
constexpr BitField SystemBroadcast{0x10, 4, 1};
constexpr BitField Priority{0x0C, 2, 3};
constexpr BitField AcknowledgeRequest{0x02, 1, 0};
constexpr BitField Confirm{0x01, 0, 0};

constexpr BitField DestinationAddressType{0x80, 7, 0};
constexpr BitField HopCount{0x70, 4, 6};
constexpr BitField ExtendedFrameFormat{0x0F, 0, 0};

const std::vector<EnumerationEntry> FrameTypes{{"Extended Frame", 0}, {"Standard Frame", 1}};

unsigned char readField(const Buffer& field, const BitField& bits) {
    // For example, byte 0xBC read as Priority gives 0xBC & 0x0C = 0x0C, then 0x0C >> 2 = 3.
    return static_cast<unsigned char>((field.getByte(0) & bits.mask) >> bits.shift);
}

void writeDefault(Buffer& field, const BitField& bits) {
    // Clearing first matters: a hop count of 7 (0x70) ORed with 0x60 alone would stay 7.
    field.clearBits(0, bits.mask);
    field.setBits(0, static_cast<unsigned char>(bits.defaultValue << bits.shift));
}

}  // namespace

ControlField1::ControlField1() : AbstractProtocolFrame(minimumSize, minimumSize) {
    init();
}

ControlField1::ControlField1(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    // Only the size is checked here; any byte value is accepted.
    requireSize(minimumSize);
}

unsigned char ControlField1::getFrameType() const {
    return readField(*this, FrameType);
}

unsigned char ControlField1::getRepeatFlag() const {
    return readField(*this, Repeat);
}

unsigned char ControlField1::getSystemBroadcastFlag() const {
    return readField(*this, SystemBroadcast);
}

unsigned char ControlField1::getPriority() const {
    return readField(*this, Priority);
}

void ControlField1::init() {
    AbstractProtocolFrame::init();
    // This has to run before the first writeDefault, so that every write lands in the frame's own
    // bytes.
    ownBytesBeforeWriting(*this);
    for (const BitField& bits : {FrameType, Repeat, SystemBroadcast, Priority, AcknowledgeRequest, Confirm})
        writeDefault(*this, bits);
}

void ControlField1::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "ControlField1");
    describeField(target, "frame_type_flag", [this] { return getFrameType(); });
    // Attaches the names 0 and 1 to the "frame_type_flag" key written just before it.
    describeEnumeration(target, "frame_type_flag", FrameTypes);
    describeField(target, "repeat_flag", [this] { return getRepeatFlag(); });
    describeField(target, "system_broadcast_flag", [this] { return getSystemBroadcastFlag(); });
    describeField(target, "priority", [this] { return getPriority(); });
    // The acknowledge and confirm bits have no public getters, so they are read straight from the
    // table.
    describeField(target, "acknowledge_request_flag", [this] { return readField(*this, AcknowledgeRequest); });
    describeField(target, "confirm_flag", [this] { return readField(*this, Confirm); });
}

ControlField2::ControlField2() : AbstractProtocolFrame(minimumSize, minimumSize) {
    init();
}

ControlField2::ControlField2(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

void ControlField2::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeDefault(*this, HopCount);
}

void ControlField2::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "ControlField2");
    describeField(target, "destination_address_type", [this] { return readField(*this, DestinationAddressType); });
    describeField(target, "hop_count", [this] { return readField(*this, HopCount); });
    describeField(target, "extended_frame_format", [this] { return readField(*this, ExtendedFrameFormat); });
}

}  // namespace vormek::frame::knx
