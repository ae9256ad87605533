/*
 * Implements the layout-driven APDU frames. Builder functions make the ApduField rows of the
 * layout tables, and ApduFrame applies one layout. For writing, init owns the bytes and then
 * writeLayout puts in the APCI and the default bit writes in order. For reading, describe walks
 * the layout's fields, reads each by its kind and stores it under its own guard, so one unreadable
 * field does not stop the rest.
 */
#include "frame/knx/ApduFrame.h"

#include "frame/FrameException.h"
#include "frame/OwnBytes.h"
#include "frame/knx/ApduBits.h"
#include "utility/PropertyCollection.h"

#include <Poco/Types.h>

namespace vormek::frame::knx {

namespace {

// Example: width 2, mask 0x0F and bytes 0x12 0x34 give 0x02 then 0x234, returned as UInt16; widths
// 3 and 4 come back as UInt32.
Poco::Dynamic::Var readNumber(const Buffer& frame, const ApduField& field) {
    Poco::UInt32 value = frame.getByte(field.offset) & field.mask;
    for (std::size_t i = 1; i < field.width; ++i)
        value = (value << 8) | frame.getByte(field.offset + i);
    if (field.width <= 2)
        return static_cast<Poco::UInt16>(value);
    return value;
}

Poco::Dynamic::Var readField(const Buffer& frame, const ApduField& field) {
    switch (field.kind) {
    case ApduField::Kind::Bits:
        // Example: mask 0xF0, shift 4 and byte 0xA5 give 0x0A.
        return static_cast<Poco::UInt8>((frame.getByte(field.offset) & field.mask) >> field.shift);
    case ApduField::Kind::Number:
        return readNumber(frame, field);
    case ApduField::Kind::Bytes:
        return frame.getBytesValue(field.offset, field.width);
    case ApduField::Kind::Tail:
        return frame.getBytesValue(field.offset);
    }
    // Reached only for a kind value outside the four enumerators.
    throw OutOfBoundsException(OutOfBoundsCode);
}

// Stores what read gives, or "---" when reading or storing it fails; a failing "---" is left out.
template <typename Read>
void describeGuarded(utility::PropertyCollection& target, const std::string& key, Read&& read) {
    try {
        target.setProperty(key, read());
        return;
    } catch (...) {
    }
    // A failure here is swallowed too, so the key is simply left out and the following fields are
    // still described.
    try {
        target.setProperty(key, Poco::Dynamic::Var(AbstractProtocolFrame::UnreadableField));
    } catch (...) {
    }
}

}  // namespace

ApduField byteField(const std::string& key, std::size_t offset) {
    // A whole byte is a Bits field with mask 0xFF and no shift.
    return bitsField(key, offset, 0xFF, 0);
}

ApduField bitsField(const std::string& key, std::size_t offset, unsigned char mask, unsigned char shift) {
    return {key, ApduField::Kind::Bits, offset, 1, mask, shift, nullptr};
}

ApduField numberField(const std::string& key, std::size_t offset, std::size_t width, unsigned char firstByteMask) {
    return {key, ApduField::Kind::Number, offset, width, firstByteMask, 0, nullptr};
}

ApduField bytesField(const std::string& key, std::size_t offset, std::size_t width) {
    return {key, ApduField::Kind::Bytes, offset, width, 0xFF, 0, nullptr};
}

ApduField tailField(const std::string& key, std::size_t offset) {
    return {key, ApduField::Kind::Tail, offset, 0, 0xFF, 0, nullptr};
}

ApduField withNames(ApduField field, const std::vector<EnumerationEntry>& names) {
    // Only the address is kept, so the names vector must outlive every field and layout that
    // points at it.
    field.names = &names;
    return field;
}

std::vector<ApduField> followedBy(std::vector<ApduField> fields, const ApduField& last) {
    // Takes the fields by value, so the read's own list is not changed when a response or write
    // reuses it.
    fields.push_back(last);
    return fields;
}

ApduFrame::ApduFrame(const unsigned char* data, std::size_t length, bool view, std::size_t minimum)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    // Checked before any field access, so readers may rely on at least minimum bytes.
    requireSize(minimum);
}

void ApduFrame::init() {
    AbstractProtocolFrame::init();
    // Writes happen only in the derived init, after this, so they always land in owned bytes.
    ownBytesBeforeWriting(*this);
}

void ApduFrame::writeLayout(const ApduLayout& layout) {
    // The 4-bit writer keeps the six data bits of byte 1; the 10-bit writer replaces all of byte
    // 1.
    if (layout.form == ApciForm::FourBit)
        writeShortApci(*this, layout.apci);
    else
        writeLongApci(*this, layout.apci);
    // Defaults run after the APCI and in table order, so a later write over the same bits wins, as
    // does a default overlapping APCI bits.
    for (const BitWrite& write : layout.defaults) {
        clearBits(write.offset, write.mask);
        setBits(write.offset, write.value);
    }
}

void ApduFrame::describe(utility::PropertyCollection& target, const ApduLayout& layout) const {
    // The base description comes first, giving "frame.data" and "frame.size" before the name.
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, layout.name);
    describeGuarded(target, "apci", [&] {
        return layout.form == ApciForm::FourBit ? readShortApci(*this) : readLongApci(*this);
    });
    for (const ApduField& field : layout.fields) {
        describeGuarded(target, field.key, [&] { return readField(*this, field); });
        // Enumeration attributes are added whether or not the field's value could be read.
        if (field.names)
            describeEnumeration(target, field.key, *field.names);
    }
}

}  // namespace vormek::frame::knx
