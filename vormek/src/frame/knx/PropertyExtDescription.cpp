/*
 * Reads and writes the description-specific bytes of the extended property description request and
 * response, on top of the extended property header. PropertyExtDescriptionFields owns bytes 7 and
 * 8, where the description type and the 12-bit property index share a byte, and both frame classes
 * build on it. The response adds getters that unpack bytes 9 to 16. Default construction runs
 * init, and isAnswerTo matches a received response to a request.
 */
#include "frame/knx/PropertyExtDescription.h"

namespace vormek::frame::knx {

namespace {
constexpr std::size_t TypeAndIndexOffset = 7;
constexpr std::size_t IndexLowOffset = 8;
constexpr std::size_t MainDptOffset = 9;
constexpr std::size_t SubDptOffset = 11;
constexpr std::size_t WriteAndTypeOffset = 13;
constexpr std::size_t MaxElementsOffset = 14;
constexpr std::size_t AccessLevelsOffset = 16;
constexpr unsigned char LowNibble = 0x0F;
constexpr unsigned char HighNibble = 0xF0;
}  // namespace

unsigned short PropertyExtDescriptionFields::getPropertyIndex() const {
    // With byte 7 = 0x32 and byte 8 = 0x05 the index is (0x2 << 8) | 0x05 = 0x205, that is 517,
    // and the description type is 3.
    return static_cast<unsigned short>(((getByte(TypeAndIndexOffset) & LowNibble) << 8) | getByte(IndexLowOffset));
}

void PropertyExtDescriptionFields::setPropertyIndex(unsigned short value) {
    // Only bits 11 to 8 of the value reach byte 7, so an index above 0xFFF loses its top bits:
    // 0x1234 is stored as 0x234.
    clearBits(TypeAndIndexOffset, LowNibble);
    setBits(TypeAndIndexOffset, static_cast<unsigned char>((value >> 8) & LowNibble));
    setByte(IndexLowOffset, static_cast<unsigned char>(value));
}

void PropertyExtDescriptionFields::writeDefaults(unsigned short apci) {
    // The header defaults come first; clearing both nibbles then leaves byte 7 at zero before byte
    // 8 is set to 1.
    ExtendedPropertyFrame::writeDefaults(apci);
    clearBits(TypeAndIndexOffset, HighNibble);
    clearBits(TypeAndIndexOffset, LowNibble);
    setByte(IndexLowOffset, 0x01);
}

void PropertyExtDescriptionFields::describeRead(utility::PropertyCollection& target, const std::string& name) const {
    describeHeader(target, name);
    // Each bound is the field's start offset plus its width in bytes.
    describeFieldWithin(target, "description_type", TypeAndIndexOffset + 1,
                        [this] { return static_cast<unsigned char>(getByte(TypeAndIndexOffset) >> 4); });
    describeFieldWithin(target, "property_index", IndexLowOffset + 1, [this] { return getPropertyIndex(); });
}

PropertyExtDescriptionRead::PropertyExtDescriptionRead() {
    init();
}

void PropertyExtDescriptionRead::toProperties(utility::PropertyCollection& target) const {
    describeRead(target, "PropertyExtDescriptionRead");
}

PropertyExtDescriptionResponse::PropertyExtDescriptionResponse() {
    init();
}

unsigned short PropertyExtDescriptionResponse::getMainDpt() const {
    return getUInt16(MainDptOffset);
}

unsigned short PropertyExtDescriptionResponse::getSubDpt() const {
    return getUInt16(SubDptOffset);
}

unsigned char PropertyExtDescriptionResponse::getWriteEnabled() const {
    return static_cast<unsigned char>(getByte(WriteAndTypeOffset) >> 7);
}

unsigned char PropertyExtDescriptionResponse::getPropertyDataType() const {
    // Only the low six bits are the data type; bit 6 is skipped and bit 7 is the write flag. For
    // example, byte 0x94 gives write enabled 1 and type 0x14.
    return static_cast<unsigned char>(getByte(WriteAndTypeOffset) & 0x3F);
}

unsigned short PropertyExtDescriptionResponse::getMaxNumberOfElements() const {
    return getUInt16(MaxElementsOffset);
}

unsigned char PropertyExtDescriptionResponse::getReadLevelAccess() const {
    // The read level is in the high nibble and the write level in the low one: 0x3F gives read 3
    // and write 15.
    return static_cast<unsigned char>(getByte(AccessLevelsOffset) >> 4);
}

unsigned char PropertyExtDescriptionResponse::getWriteLevelAccess() const {
    return static_cast<unsigned char>(getByte(AccessLevelsOffset) & LowNibble);
}

bool PropertyExtDescriptionResponse::isAnswerTo(const PropertyExtDescriptionRead& request) const {
    // Any exception while reading either frame, such as a short buffer, ends in false instead of
    // leaving the method.
    try {
        return isValid() && getApci() == apci && sameObjectAs(request);
    } catch (...) {
        return false;
    }
}

void PropertyExtDescriptionResponse::toProperties(utility::PropertyCollection& target) const {
    describeRead(target, "PropertyExtDescriptionResponse");
    describeFieldWithin(target, "main_dpt", MainDptOffset + 2, [this] { return getMainDpt(); });
    describeFieldWithin(target, "sub_dpt", SubDptOffset + 2, [this] { return getSubDpt(); });
    describeFieldWithin(target, "write_enabled", WriteAndTypeOffset + 1, [this] { return getWriteEnabled(); });
    describeFieldWithin(target, "pdt", WriteAndTypeOffset + 1, [this] { return getPropertyDataType(); });
    describeFieldWithin(target, "max_nr_of_elem", MaxElementsOffset + 2, [this] { return getMaxNumberOfElements(); });
    describeFieldWithin(target, "read_level_access", AccessLevelsOffset + 1, [this] { return getReadLevelAccess(); });
    describeFieldWithin(target, "write_level_access", AccessLevelsOffset + 1,
                        [this] { return getWriteLevelAccess(); });
}

}  // namespace vormek::frame::knx
