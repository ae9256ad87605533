/*
 * Reads and writes the two-byte prefix of any description block: a length byte and a type code.
 * The rest of the block is exposed by the block's own length byte rather than by the buffer size,
 * so the description covers only the bytes the block claims.
 */
#include "frame/knxnetip/DIB.h"

#include "frame/FrameException.h"
#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

DIB::DIB(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    // Only the length and type bytes are guaranteed here; typed subclasses add their own larger
    // size check after this one.
    requireSize(MinimumSize);
}

unsigned char DIB::getStructureLength() const {
    return getByte(0);
}

void DIB::setStructureLength(unsigned char length) {
    setByte(0, length);
}

unsigned char DIB::getDescriptionTypeCode() const {
    return getByte(1);
}

void DIB::setDescriptionTypeCode(unsigned char code) {
    setByte(1, code);
}

Buffer DIB::getBlockRange(std::size_t from) const {
    // The length byte counts the whole block from offset 0. With length 54 and from 2, the range
    // is the 52 bytes at 2..53. With length 1 and from 2, the check below throws before the
    // subtraction could wrap.
    const std::size_t length = getStructureLength();
    if (length < from)
        throw OutOfBoundsException(OutOfBoundsCode);
    return getSubBuffer(from, length - from);
}

void DIB::init() {
    AbstractProtocolFrame::init();
    // A fresh block claims just its two prefix bytes; subclasses overwrite this with their own
    // size after calling this init.
    setByte(0, static_cast<unsigned char>(MinimumSize));
}

void DIB::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "DIB");
    describeField(properties, "structure_length", [this] { return getStructureLength(); });
    describeField(properties, "description_type_code", [this] { return getDescriptionTypeCode(); });
    describeField(properties, "description_data", [this] { return getBlockRange(2).getBytes(); });
}

}  // namespace vormek::frame::knxnetip
