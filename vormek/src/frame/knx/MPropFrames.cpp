/*
 * Wraps the cEMI local device management frames in five classes that read their fields straight
 * from the bytes at fixed offsets. Each constructor checks the minimum size. init writes a fixed
 * head into an owned copy. toProperties builds its description from shared helpers: describeHead
 * covers the message code, object type, instance and property id; describePropertyHead adds the
 * packed element count and start index; describeData covers the tail. Property frames and
 * function-property frames differ only in what follows byte 4: a packed count and index in the
 * first, a return code or data in the second.
 */
#include "frame/knx/MPropFrames.h"

#include "frame/OwnBytes.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {

// Offsets 5 to 7 mean different things in property and in function-property frames, so which
// constant applies depends on the class.
constexpr std::size_t MessageCodeOffset = 0;
constexpr std::size_t ObjectTypeOffset = 1;
constexpr std::size_t InstanceOffset = 3;
constexpr std::size_t PropertyIdOffset = 4;
constexpr std::size_t ElementsOffset = 5;
constexpr std::size_t StartIndexLowOffset = 6;
constexpr std::size_t PropertyDataOffset = 7;
// Byte 5 of a function-property confirmation holds the return code, the byte that carries the
// element count in a property frame; confirmation data therefore starts at 6, request data at 5.
constexpr std::size_t ReturnCodeOffset = 5;
constexpr std::size_t FunctionRequestDataOffset = 5;
constexpr std::size_t FunctionConfirmationDataOffset = 6;

// The high nibble of byte 5, so the count ranges from 0 to 15; for example 0x2A gives 2.
unsigned char numberOfElements(const Buffer& frame) {
    return static_cast<unsigned char>(frame.getByte(ElementsOffset) >> 4);
}

// The frame keys, the name, and the fields that every member of the family starts with.
void describeHead(utility::PropertyCollection& target, const AbstractProtocolFrame& frame, const std::string& name) {
    // The qualified call adds only the plain buffer keys; a virtual call would reach the frame's
    // own toProperties, which calls back here without end.
    frame.Buffer::toProperties(target);
    AbstractProtocolFrame::describeName(target, KnxProtocol, name);
    AbstractProtocolFrame::describeField(target, "message_code", [&frame] { return frame.getByte(MessageCodeOffset); });
    AbstractProtocolFrame::describeField(target, "interface_object_type",
                                         [&frame] { return frame.getUInt16(ObjectTypeOffset); });
    AbstractProtocolFrame::describeField(target, "object_instance", [&frame] { return frame.getByte(InstanceOffset); });
    AbstractProtocolFrame::describeField(target, "property_id", [&frame] { return frame.getByte(PropertyIdOffset); });
}

// The head of the property frames: the common fields, the number of elements and the start index.
void describePropertyHead(utility::PropertyCollection& target, const AbstractProtocolFrame& frame,
                          const std::string& name) {
    describeHead(target, frame, name);
    AbstractProtocolFrame::describeField(target, "nr_of_elem", [&frame] { return numberOfElements(frame); });
    // The low nibble of byte 5 sits above byte 6. With byte 5 = 0x2A and byte 6 = 0x03 this gives
    // 0xA03, that is 2563, while the high nibble gives 2 elements.
    AbstractProtocolFrame::describeField(target, "start_index", [&frame] {
        return static_cast<unsigned short>(((frame.getByte(ElementsOffset) & 0x0F) << 8) |
                                           frame.getByte(StartIndexLowOffset));
    });
}

void describeData(utility::PropertyCollection& target, const AbstractProtocolFrame& frame, std::size_t offset) {
    AbstractProtocolFrame::describeField(target, "data", [&frame, offset] { return frame.getBytesValue(offset); });
}

void initPropertyFrame(Buffer& frame) {
    // Must run before any write, so that the changes land in the frame's own bytes and not in the
    // viewed telegram.
    ownBytesBeforeWriting(frame);
    frame.setByte(MessageCodeOffset, 0);
    frame.setByte(InstanceOffset, 1);
    // Clearing the high nibble and then setting 0x10 makes the count 1 without touching the low
    // nibble; clearing that nibble and writing 1 into byte 6 then makes the start index 1.
    frame.clearBits(ElementsOffset, 0xF0);
    frame.setBits(ElementsOffset, 0x10);
    frame.clearBits(ElementsOffset, 0x0F);
    frame.setByte(StartIndexLowOffset, 1);
}

// Writes only the message code and the instance; object type, property id, return code and data
// keep their bytes.
void initFunctionPropertyFrame(Buffer& frame) {
    ownBytesBeforeWriting(frame);
    frame.setByte(MessageCodeOffset, 0);
    frame.setByte(InstanceOffset, 1);
}

}  // namespace

GenericMPropWithoutData::GenericMPropWithoutData(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

unsigned char GenericMPropWithoutData::getMessageCode() const {
    return getByte(MessageCodeOffset);
}

unsigned char GenericMPropWithoutData::getNumberOfElements() const {
    return numberOfElements(*this);
}

void GenericMPropWithoutData::init() {
    initPropertyFrame(*this);
}

void GenericMPropWithoutData::toProperties(utility::PropertyCollection& target) const {
    describePropertyHead(target, *this, "GenericMPropWithoutData");
}

GenericMPropWithData::GenericMPropWithData(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

unsigned char GenericMPropWithData::getMessageCode() const {
    return getByte(MessageCodeOffset);
}

unsigned char GenericMPropWithData::getNumberOfElements() const {
    return numberOfElements(*this);
}

void GenericMPropWithData::init() {
    initPropertyFrame(*this);
}

void GenericMPropWithData::toProperties(utility::PropertyCollection& target) const {
    describePropertyHead(target, *this, "GenericMPropWithData");
    describeData(target, *this, PropertyDataOffset);
}

GenericMPropNegative::GenericMPropNegative(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

void GenericMPropNegative::init() {
    initPropertyFrame(*this);
}

void GenericMPropNegative::toProperties(utility::PropertyCollection& target) const {
    describePropertyHead(target, *this, "GenericMPropNegative");
    // A negative confirmation carries no data; byte 7 is read as a single error byte, which the
    // minimum size of 8 keeps in range.
    describeField(target, "error", [this] { return getByte(PropertyDataOffset); });
}

MFuncPropReq::MFuncPropReq(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

unsigned char MFuncPropReq::getMessageCode() const {
    return getByte(MessageCodeOffset);
}

void MFuncPropReq::init() {
    initFunctionPropertyFrame(*this);
}

void MFuncPropReq::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "MFuncPropReq");
    describeData(target, *this, FunctionRequestDataOffset);
}

MFuncPropCon::MFuncPropCon(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

unsigned char MFuncPropCon::getMessageCode() const {
    return getByte(MessageCodeOffset);
}

void MFuncPropCon::init() {
    initFunctionPropertyFrame(*this);
}

void MFuncPropCon::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "MFuncPropCon");
    // The return code at byte 5 comes first, so the data starts one byte later than in the
    // request.
    describeField(target, "return_code", [this] { return getByte(ReturnCodeOffset); });
    describeData(target, *this, FunctionConfirmationDataOffset);
}

}  // namespace vormek::frame::knx
