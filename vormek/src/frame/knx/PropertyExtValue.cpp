/*
 * Reads and writes the value-specific bytes of the extended property value APDUs.
 * PropertyExtValueFields holds the element count and start index after the header, and the six
 * frame classes differ only in APCI, minimum size and which description helper they call. Read and
 * response start from defaults when default-constructed, and the response checks itself against a
 * read.
 */
#include "frame/knx/PropertyExtValue.h"

namespace vormek::frame::knx {

namespace {
// Byte 10 starts the data in most frames and holds the return code in the write result, so both
// offsets are 10.
constexpr std::size_t ElementsOffset = 7;
constexpr std::size_t StartIndexOffset = 8;
constexpr std::size_t DataOffset = 10;
constexpr std::size_t ReturnCodeOffset = 10;
}  // namespace

unsigned char PropertyExtValueFields::getNumberOfElements() const {
    return getByte(ElementsOffset);
}

void PropertyExtValueFields::setNumberOfElements(unsigned char value) {
    setByte(ElementsOffset, value);
}

unsigned short PropertyExtValueFields::getStartIndex() const {
    // Here the start index is a full 16-bit value, unlike the 12-bit index packed into the
    // standard property frames.
    return getUInt16(StartIndexOffset);
}

void PropertyExtValueFields::setStartIndex(unsigned short value) {
    setUInt16(StartIndexOffset, value);
}

void PropertyExtValueFields::writeDefaults(unsigned short apci) {
    ExtendedPropertyFrame::writeDefaults(apci);
    setByte(ElementsOffset, 0x01);
    // Bytes 8 and 9 are written as 0x00 then 0x01, giving start index 1, with one element in byte
    // 7.
    setByte(StartIndexOffset, 0x00);
    setByte(StartIndexOffset + 1, 0x01);
}

void PropertyExtValueFields::describeValueHeader(utility::PropertyCollection& target, const std::string& name) const {
    describeHeader(target, name);
    describeFieldWithin(target, "nr_of_elem", ElementsOffset + 1, [this] { return getNumberOfElements(); });
    describeFieldWithin(target, "start_index", StartIndexOffset + 2, [this] { return getStartIndex(); });
}

void PropertyExtValueFields::describeWithData(utility::PropertyCollection& target, const std::string& name) const {
    describeValueHeader(target, name);
    describeFieldWithin(target, "data", DataOffset, [this] { return getBytesValue(DataOffset); });
}

PropertyExtValueRead::PropertyExtValueRead() {
    init();
}

void PropertyExtValueRead::toProperties(utility::PropertyCollection& target) const {
    describeValueHeader(target, "PropertyExtValueRead");
}

PropertyExtValueResponse::PropertyExtValueResponse() {
    init();
}

Buffer PropertyExtValueResponse::getData() const {
    return getSubBuffer(DataOffset);
}

bool PropertyExtValueResponse::isAnswerTo(const PropertyExtValueRead& request) const {
    try {
        // The request's getters read its bytes too; if either frame throws, the catch turns that
        // into false.
        return isValid() && getApci() == apci && sameObjectAs(request) &&
               getPropertyId() == request.getPropertyId() && getStartIndex() == request.getStartIndex();
    } catch (...) {
        return false;
    }
}

void PropertyExtValueResponse::toProperties(utility::PropertyCollection& target) const {
    describeWithData(target, "PropertyExtValueResponse");
}

void PropertyExtValueWriteCon::toProperties(utility::PropertyCollection& target) const {
    describeWithData(target, "PropertyExtValueWriteCon");
}

void PropertyExtValueWriteConRes::toProperties(utility::PropertyCollection& target) const {
    describeValueHeader(target, "PropertyExtValueWriteConRes");
    // The write result carries no data; its minimum size of 11 keeps byte 10 in range.
    describeFieldWithin(target, "return_code", ReturnCodeOffset + 1, [this] { return getByte(ReturnCodeOffset); });
}

void PropertyExtValueWriteUnCon::toProperties(utility::PropertyCollection& target) const {
    describeWithData(target, "PropertyExtValueWriteUnCon");
}

void PropertyExtValueInfoReport::toProperties(utility::PropertyCollection& target) const {
    describeWithData(target, "PropertyExtValueInfoReport");
}

}  // namespace vormek::frame::knx
