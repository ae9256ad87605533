/*
 * Converts cEMI L_Data bytes to CemiLData fields and back, and builds and classifies TPDU bytes.
 * parse skips the additional information by its length byte, and encode always writes a length of
 * zero. The tpdu helpers work on the TPCI bits of the first TPDU byte and on the APCI spread over
 * the first two.
 */
#include "CemiLData.h"

namespace talvo::test {

namespace {

// TPDUs up to this size fit a standard frame (TPCI + 15 bytes).
constexpr std::size_t StandardFrameTpdu = 16;

}  // namespace

std::optional<CemiLData> CemiLData::parse(const Bytes& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // Offset of control field 1: past the code, the additional-information length byte and that
    // many bytes. It is 2 without additional information.
    const std::size_t base = 2 + static_cast<std::size_t>(bytes[1]);
    // ctrl1, ctrl2, source, destination, length, TPCI
    if (bytes.size() < base + 8)
        return std::nullopt;
    CemiLData telegram;
    telegram.messageCode = bytes[0];
    telegram.control1 = bytes[base];
    telegram.control2 = bytes[base + 1];
    telegram.source = static_cast<unsigned short>(bytes[base + 2] << 8 | bytes[base + 3]);
    telegram.destination = static_cast<unsigned short>(bytes[base + 4] << 8 | bytes[base + 5]);
    const std::size_t length = bytes[base + 6];
    // The length byte must match the bytes that follow exactly. A group write TPDU {0x00, 0x81}
    // without additional information has length 1 and 2 + 8 + 1 = 11 bytes in all; any other size
    // gives nothing.
    if (bytes.size() != base + 8 + length)
        return std::nullopt;
    telegram.tpdu.assign(bytes.begin() + static_cast<std::ptrdiff_t>(base + 7), bytes.end());
    return telegram;
}

CemiLData::Bytes CemiLData::encode() const
{
    // A TPDU of 17 bytes or more clears bit 7 of control field 1 (extended frame); a shorter one
    // sets it, whatever control1 held.
    const bool extended = tpdu.size() > StandardFrameTpdu;
    Bytes bytes{messageCode, 0x00, static_cast<unsigned char>(extended ? control1 & 0x7F : control1 | 0x80), control2,
        static_cast<unsigned char>(source >> 8), static_cast<unsigned char>(source & 0xFF),
        static_cast<unsigned char>(destination >> 8), static_cast<unsigned char>(destination & 0xFF),
        static_cast<unsigned char>(tpdu.empty() ? 0 : tpdu.size() - 1)};
    bytes.insert(bytes.end(), tpdu.begin(), tpdu.end());
    return bytes;
}

CemiLData CemiLData::make(
    unsigned char messageCode, unsigned short source, unsigned short destination, bool group, const Bytes& tpdu)
{
    CemiLData telegram;
    telegram.messageCode = messageCode;
    telegram.control2 = static_cast<unsigned char>(group ? 0xE0 : 0x60);
    telegram.source = source;
    telegram.destination = destination;
    telegram.tpdu = tpdu;
    return telegram;
}

namespace tpdu {

Bytes apdu(unsigned short apci, const Bytes& data)
{
    // The two high APCI bits go into the low bits of the TPCI byte, whose other bits stay 0
    // (unnumbered data). APCI 0x3D6 gives {0x03, 0xD6}.
    Bytes bytes{static_cast<unsigned char>((apci >> 8) & 0x03), static_cast<unsigned char>(apci & 0xFF)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes connected(unsigned char sequence, Bytes apdu)
{
    // Sets the bits 01 of numbered data, puts the sequence in bits 2 to 5 and keeps the APCI bits,
    // so sequence 3 on {0x03, 0xD6} gives 0x4F. at throws std::out_of_range on an empty APDU.
    apdu.at(0) = static_cast<unsigned char>(0x40 | (sequence & 0x0F) << 2 | (apdu[0] & 0x03));
    return apdu;
}

bool isUnnumberedData(const Bytes& tpdu)
{
    return tpdu.size() >= 2 && (tpdu[0] & 0xFC) == 0x00;
}

bool isConnectedData(const Bytes& tpdu)
{
    return tpdu.size() >= 2 && (tpdu[0] & 0xC0) == 0x40;
}

bool isAck(const Bytes& tpdu)
{
    // Control TPDUs are one byte with bits 7 and 6 set; low bits 10 mark an ACK and 11 a NAK.
    return tpdu.size() == 1 && (tpdu[0] & 0xC3) == 0xC2;
}

bool isNak(const Bytes& tpdu)
{
    return tpdu.size() == 1 && (tpdu[0] & 0xC3) == 0xC3;
}

unsigned char sequenceOf(const Bytes& tpdu)
{
    return tpdu.empty() ? 0 : static_cast<unsigned char>((tpdu[0] >> 2) & 0x0F);
}

unsigned short apciOf(const Bytes& tpdu)
{
    if (tpdu.size() < 2)
        return 0xFFFF;
    return static_cast<unsigned short>((tpdu[0] & 0x03) << 8 | tpdu[1]);
}

}  // namespace tpdu

}  // namespace talvo::test
