/*
 * Describes FT1.2 frames by wrapping the given bytes in a view of the matching frame class and
 * writing each field through a guarded reader. A short or odd frame still shows the fields that
 * exist and "---" for the rest. getFrameKind picks the class from the size and the start and end
 * bytes; toProperties dispatches on that kind, and isValid only tests that a kind was found. Each
 * init first takes ownership of its bytes, then writes the start and end constants, leaving
 * control, length and checksum bytes as they were.
 */
#include "frame/ft12/Ft12Frames.h"

#include "frame/FrameView.h"
#include "frame/OwnBytes.h"

namespace vormek::frame::ft12 {

namespace {

const std::string Protocol = "ft12";

constexpr unsigned char EndByte = 0x16;
// 10 C CS 16.
constexpr std::size_t FixedFrameSize = 4;
// Start, both lengths, second start and control field: the minimum the parsing constructor
// requires.
constexpr std::size_t VariableHeaderSize = 5;
// 68 L L 68 C CS 16 with no data, the least getFrameKind accepts as variable-length.
constexpr std::size_t ShortestVariableFrame = 7;
// Offsets of the variable-length frame; the checksum and end byte follow the L - 1 data bytes.
constexpr std::size_t LengthOffset = 1;
constexpr std::size_t VariableControlOffset = 4;
constexpr std::size_t DataOffset = 5;

// The control field bits, each under its own key.
void describeControlField(utility::PropertyCollection& target, const Buffer& frame, std::size_t offset) {
    // bit builds one reader per key that reads the byte only when describeField calls it, so a
    // missing control byte shows "---" under each key instead of ending the description.
    const auto bit = [&frame, offset](unsigned int shift) {
        return [&frame, offset, shift] { return static_cast<unsigned char>((frame.getByte(offset) >> shift) & 1); };
    };
    AbstractProtocolFrame::describeField(target, "dir", bit(7));
    AbstractProtocolFrame::describeField(target, "prm", bit(6));
    AbstractProtocolFrame::describeField(target, "fcb", bit(5));
    AbstractProtocolFrame::describeField(target, "fcv", bit(4));
    // A control byte of 0x53 gives dir 0, prm 1, fcb 0, fcv 1 and function_code 3.
    AbstractProtocolFrame::describeField(target, "function_code",
                                         [&frame, offset] { return static_cast<unsigned char>(frame.getByte(offset) & 0x0F); });
}

void describeByte(utility::PropertyCollection& target, const Buffer& frame, const std::string& key,
                  std::size_t offset) {
    AbstractProtocolFrame::describeField(target, key, [&frame, offset] { return frame.getByte(offset); });
}

}  // namespace

AckFrame::AckFrame(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(1);
}

void AckFrame::init() {
    // Owning a copy first means the constant never lands in bytes the frame only views.
    ownBytesBeforeWriting(*this);
    setByte(0, Acknowledge);
}

void AckFrame::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "AckFrame");
    describeByte(target, *this, "ack", 0);
}

FixedLengthFrame::FixedLengthFrame(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(FixedFrameSize);
}

void FixedLengthFrame::init() {
    ownBytesBeforeWriting(*this);
    setByte(0, FixedLength);
    setByte(3, EndByte);
}

void FixedLengthFrame::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "FixedLengthFrame");
    describeByte(target, *this, "start", 0);
    describeControlField(target, *this, 1);
    describeByte(target, *this, "checksum", 2);
    describeByte(target, *this, "end", 3);
}

VariableLengthFrame::VariableLengthFrame(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(VariableHeaderSize);
}

void VariableLengthFrame::init() {
    ownBytesBeforeWriting(*this);
    setByte(0, VariableLength);
    setByte(3, VariableLength);
    // The end byte's offset comes from the length byte already in the frame: with L = 3 the frame
    // is 68 03 03 68 C d1 d2 CS 16, and the end lands at 3 + 5 = 8. The second length byte is
    // neither written nor compared.
    setByte(getByte(LengthOffset) + std::size_t{5}, EndByte);
}

void VariableLengthFrame::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "VariableLengthFrame");
    describeByte(target, *this, "start1", 0);
    describeByte(target, *this, "length1", LengthOffset);
    describeByte(target, *this, "length2", 2);
    describeByte(target, *this, "start2", 3);
    describeControlField(target, *this, VariableControlOffset);
    // L counts the control field and the data: L - 1 data bytes, none for L of 0 or 1.
    const auto length = [this] { return std::size_t{getByte(LengthOffset)}; };
    describeField(target, "data", [this, length] {
        // Data is shown only when the frame holds L + 5 bytes, reaching the checksum at L + 4; for
        // L = 3 that means 8 bytes, and a shorter frame shows "---".
        checkRange(0, length() + DataOffset);
        // With L = 3 this reads the two bytes at 5 and 6.
        return getBytes(DataOffset, length() > 1 ? length() - 1 : 0);
    });
    // For L = 3 the checksum is read at 7 and the end at 8, each shown as it stands.
    describeField(target, "checksum", [this, length] { return getByte(length() + 4); });
    describeField(target, "end", [this, length] { return getByte(length() + 5); });
}

unsigned char getFrameKind(const Buffer& frame) {
    const std::size_t size = frame.getSize();
    // The tests go by size: one byte must be E5; exactly four must start with 10 and end with 16;
    // seven or more must start with 68 and end with 16. Sizes 2, 3, 5 and 6 are never a frame.
    if (size == 1 && frame.getByte(0) == Acknowledge)
        return Acknowledge;
    if (size == FixedFrameSize)
        return frame.getByte(0) == FixedLength && frame.getByte(size - 1) == EndByte ? FixedLength : NoFrame;
    if (size >= ShortestVariableFrame && frame.getByte(0) == VariableLength)
        return frame.getByte(size - 1) == EndByte ? VariableLength : NoFrame;
    return NoFrame;
}

bool isValid(const Buffer& frame) {
    return getFrameKind(frame) != NoFrame;
}

void toProperties(utility::PropertyCollection& target, const Buffer& frame) {
    // Each size getFrameKind accepts (1, 4, at least 7) meets the matching constructor's minimum,
    // so these views never throw BufferTooSmallException; they share the caller's bytes only for
    // the call.
    switch (getFrameKind(frame)) {
    case Acknowledge:
        viewAs<AckFrame>(frame).toProperties(target);
        break;
    case FixedLength:
        viewAs<FixedLengthFrame>(frame).toProperties(target);
        break;
    case VariableLength:
        viewAs<VariableLengthFrame>(frame).toProperties(target);
        break;
    default:
        break;
    }
}

}  // namespace vormek::frame::ft12
