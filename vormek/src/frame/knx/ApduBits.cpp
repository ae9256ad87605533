/*
 * Bit-level reads and writes of the APCI through the Buffer byte accessors. Each write clears its
 * mask before setting bits, so bits of an earlier code cannot OR into the new one. Only mask 0x03
 * of byte 0 is ever touched there.
 */
#include "frame/knx/ApduBits.h"

namespace vormek::frame::knx {

namespace {
constexpr unsigned char HighApciMask = 0x03;
constexpr unsigned char ShortApciMask = 0xC0;
constexpr unsigned char ShortDataMask = 0x3F;
}  // namespace

unsigned short readLongApci(const Buffer& apdu) {
    // Example: bytes 0x03 0xD1 give (0x03 << 8) | 0xD1 = 0x3D1.
    return static_cast<unsigned short>(((apdu.getByte(0) & HighApciMask) << 8) | apdu.getByte(1));
}

unsigned short readShortApci(const Buffer& apdu) {
    // Example: bytes 0x01 0x85 give (0x01 << 2) | (0x85 >> 6) = 4 | 2 = 6.
    return static_cast<unsigned short>(((apdu.getByte(0) & HighApciMask) << 2) | (apdu.getByte(1) >> 6));
}

unsigned char readShortApciData(const Buffer& apdu) {
    return static_cast<unsigned char>(apdu.getByte(1) & ShortDataMask);
}

void writeLongApci(Buffer& apdu, unsigned short apci) {
    // Without this clear, writing 0x3D1 over 0x100 would leave bit 8 set twice harmlessly but keep
    // stale bits in other cases.
    apdu.clearBits(0, HighApciMask);
    apdu.setBits(0, static_cast<unsigned char>((apci >> 8) & HighApciMask));
    apdu.setByte(1, static_cast<unsigned char>(apci & 0xFF));
}

void writeShortApci(Buffer& apdu, unsigned short apci) {
    apdu.clearBits(0, HighApciMask);
    apdu.setBits(0, static_cast<unsigned char>((apci >> 2) & HighApciMask));
    // Only bits 7-6 of byte 1 are cleared, so the data bits keep their value; for example, code 6
    // puts 1 into byte 0 and 0x80 into byte 1.
    apdu.clearBits(1, ShortApciMask);
    apdu.setBits(1, static_cast<unsigned char>((apci & 0x03) << 6));
}

}  // namespace vormek::frame::knx
