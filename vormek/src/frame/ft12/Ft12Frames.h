// The frames of the FT1.2 link framing of serial KNX interfaces, for display: the single-character
// acknowledgement (E5), the fixed-length frame (10 C CS 16) and the variable-length frame
// (68 L L 68 C data CS 16, L counting the control field and the data). getFrameKind tells the kind
// from the size and the start and end bytes only; the telegram description tests bytes for the
// protocol "ft12" with isValid and describes them with toProperties. Checksums and length bytes are
// shown as they stand, never verified. Plain values and functions; any thread.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::ft12 {

// Kinds that getFrameKind returns; 0 for bytes of no kind.
enum FrameKind : unsigned char {
    NoFrame = 0x00,
    FixedLength = 0x10,
    VariableLength = 0x68,
    Acknowledge = 0xE5,
};

class AckFrame : public AbstractProtocolFrame {
public:
    // BufferTooSmallException (0x7002) for no byte.
    AckFrame(unsigned char* data, std::size_t length, bool view);
    void init() override;
    // "ack".
    void toProperties(utility::PropertyCollection& target) const override;
};

class FixedLengthFrame : public AbstractProtocolFrame {
public:
    // BufferTooSmallException (0x7002) below 4 bytes.
    FixedLengthFrame(unsigned char* data, std::size_t length, bool view);
    void init() override;
    // "start", the control field bits, "checksum", "end".
    void toProperties(utility::PropertyCollection& target) const override;
};

class VariableLengthFrame : public AbstractProtocolFrame {
public:
    // BufferTooSmallException (0x7002) below 5 bytes.
    VariableLengthFrame(unsigned char* data, std::size_t length, bool view);
    // Writes both start bytes and the end byte at L + 5 (OutOfBoundsException when it is missing).
    void init() override;
    // "start1", "length1", "length2", "start2", the control field bits, "data", "checksum", "end".
    void toProperties(utility::PropertyCollection& target) const override;
};

unsigned char getFrameKind(const Buffer& frame);
bool isValid(const Buffer& frame);
// Describes the bytes as the frame of their kind; writes nothing for bytes of no kind.
void toProperties(utility::PropertyCollection& target, const Buffer& frame);

}  // namespace vormek::frame::ft12
