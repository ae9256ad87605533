/*
 * Lays out and describes the secure application APDU. init writes the 10-bit APCI 0x3F1.
 * toProperties reads the control field and sequence number at fixed offsets, and places the data
 * and MAC relative to the end.
 */
#include "frame/knx/SecureApdu.h"

#include "frame/FrameException.h"
#include "frame/OwnBytes.h"
#include "frame/knx/ApduBits.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {
constexpr std::size_t ControlFieldOffset = 2;
constexpr std::size_t SequenceOffset = 3;
constexpr std::size_t SequenceLength = 6;
constexpr std::size_t DataOffset = 9;
constexpr std::size_t MacLength = 4;
}  // namespace

SecureApdu::SecureApdu(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    // 13 bytes: two for the APCI, the control field, six sequence bytes and four MAC bytes, so the
    // secured data may be empty.
    requireSize(minimumSize);
}

void SecureApdu::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeLongApci(*this, apci);
}

void SecureApdu::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "SecureApdu");
    describeField(target, "apci", [this] { return readLongApci(*this); });
    // Only bits 2-0 are described; the routing port reads the whole byte itself.
    describeField(target, "scf", [this] { return static_cast<unsigned char>(getByte(ControlFieldOffset) & 0x07); });
    describeField(target, "seq_nr", [this] { return getBytesValue(SequenceOffset, SequenceLength); });
    describeField(target, "data", [this] {
        if (getSize() < minimumSize)
            throw OutOfBoundsException(OutOfBoundsCode);
        // Data length is size minus 13: a 17-byte APDU gives 4 data bytes from offset 9, which end
        // just before the MAC at offset 13.
        return getBytes(DataOffset, getSize() - minimumSize);
    });
    describeField(target, "message_authentication_code", [this] {
        if (getSize() < MacLength)
            throw OutOfBoundsException(OutOfBoundsCode);
        // The last four bytes; at the 13-byte minimum these are bytes 9-12, and "data" is empty.
        return getBytes(getSize() - MacLength, MacLength);
    });
}

}  // namespace vormek::frame::knx
