/*
 * Moves bit fields between an integer and a byte view, most significant bit first. Aligned 8-, 16-
 * and 32-bit fields take a byte-wise path, and all other fields go bit by bit.
 */
#include "knx/BitField.h"

#include <vector>

namespace vormek::knx {

namespace {

bool isWholeBytes(unsigned int bitOffset, unsigned int bitCount)
{
    return bitOffset == 0 && (bitCount == 8 || bitCount == 16 || bitCount == 32);
}

}  // namespace

unsigned int readBits(unsigned int byteOffset, unsigned int bitOffset, unsigned int bitCount,
                      const Buffer& view)
{
    if (isWholeBytes(bitOffset, bitCount)) {
        const unsigned char* bytes = view.getBytes(byteOffset, bitCount / 8);
        unsigned int value = 0;
        for (unsigned int i = 0; i < bitCount / 8; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }
    unsigned int value = 0;
    unsigned long long position = static_cast<unsigned long long>(byteOffset) * 8 + bitOffset;
    // k counts down, so the first bit read becomes the highest bit of the result: bitOffset 4 and
    // bitCount 4 over the byte 0xA5 yield 5.
    for (unsigned int k = bitCount; k-- > 0; ++position) {
        view.checkIndex(position / 8);
        const unsigned char byte = view.getData()[position / 8];
        if ((byte >> (7 - position % 8)) & 1U)
            value |= 1U << k;
    }
    return value;
}

void writeBits(unsigned int byteOffset, unsigned int bitOffset, unsigned int bitCount, const Buffer& view,
               unsigned int value)
{
    if (isWholeBytes(bitOffset, bitCount)) {
        const unsigned int count = bitCount / 8;
        unsigned char bytes[4];
        for (unsigned int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * (count - 1 - i)));
        view.setBytes(byteOffset, bytes, count);
        return;
    }
    // count is the number of bytes the field spans and gap the unused low bits of its last byte.
    // For example, bitOffset 3 and bitCount 7 give count 2 and gap 6, so value bit 0 lands in bit
    // 6 of the second byte.
    const unsigned int count = (bitOffset + bitCount + 7) / 8;
    const unsigned char* source = view.getBytes(byteOffset, count);
    // Works on a copy and writes it back with one setBytes; getBytes has already checked the whole
    // range before any bit changes.
    std::vector<unsigned char> bytes(source, source + count);
    const unsigned int gap = 8 * count - bitOffset - bitCount;
    for (unsigned int h = 0; h < bitCount; ++h) {
        unsigned char& byte = bytes[count - 1 - (gap + h) / 8];
        const unsigned char mask = static_cast<unsigned char>(1U << ((gap + h) % 8));
        if ((value >> h) & 1U)
            byte |= mask;
        else
            byte &= static_cast<unsigned char>(~mask);
    }
    view.setBytes(byteOffset, bytes.data(), count);
}

}  // namespace vormek::knx
