/*
 * Builds and describes search request parameters. SRP holds the two-byte frame of length byte and
 * type code. RequestSRP starts from that frame, stamps its type code and length, then appends one
 * byte per description type. toProperties reads the type data by the length byte rather than by
 * the buffer size.
 */
#include "frame/knxnetip/SRP.h"

#include "frame/FrameException.h"
#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

SRP::SRP() : AbstractProtocolFrame(MinimumSize, MinimumSize) {
    init();
}

void SRP::setStructureLength(unsigned char length) {
    setByte(0, length);
}

void SRP::setTypeCode(unsigned char code) {
    setByte(1, code);
}

void SRP::init() {
    AbstractProtocolFrame::init();
    setByte(0, static_cast<unsigned char>(MinimumSize));
}

void SRP::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "SRP");
    describeField(properties, "structure_length", [this] { return getByte(0); });
    describeField(properties, "type_code", [this] { return getByte(1); });
    describeField(properties, "type_data", [this] {
        const std::size_t length = getByte(0);
        // A length byte of 0 or 1 would make length minus 2 wrap around, so it is refused first.
        if (length < MinimumSize)
            throw OutOfBoundsException(OutOfBoundsCode);
        return getBytes(MinimumSize, length - MinimumSize);
    });
}

RequestSRP::RequestSRP(const std::vector<unsigned char>& descriptionTypes) {
    // Checked before any byte is written: 253 codes give length 255, and one more would not fit
    // the byte.
    if (descriptionTypes.size() > MaximumCodes)
        throw OutOfBoundsException(OutOfBoundsCode);
    setTypeCode(SrpRequestDibs);
    setStructureLength(static_cast<unsigned char>(descriptionTypes.size() + MinimumSize));
    // Writes the codes from byte 2 and grows the two-byte frame, so codes 01 02 give 04 04 01 02.
    setBytes(MinimumSize, descriptionTypes.size(), descriptionTypes);
}

}  // namespace vormek::frame::knxnetip
