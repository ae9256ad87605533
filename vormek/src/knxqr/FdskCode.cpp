/*
 * Turns a 6-byte serial number and a 16-byte key into a 36-character Base32 code and back, and
 * adds or strips the separators of the 41-character human form. encode appends the CRC-4 of the 22
 * bytes in the high nibble of a 23rd byte, Base32-encodes the 23 bytes and keeps the first 36
 * characters. decode restores the cut tail, decodes, checks the CRC and splits the bytes. The
 * human-form functions only chain these with toHumanReadable or removeSeparators, and each checks
 * its own input length first.
 */
#include "knxqr/FdskCode.h"

#include "algorithm/Base32.h"
#include "knxqr/Crc4.h"
#include "knxqr/KnxQrException.h"

#include <fmt/format.h>

#include <algorithm>

namespace vormek::knxqr {

namespace {

// Characters per group: 36 / 6 gives six groups and five separators, so 41 characters in all.
constexpr size_t kGroupLength = 6;
// Completes the 36 characters to a padded Base32 text: one character of zero bits, three pads.
constexpr const char* kCodeTail = "A===";
// Putting the CRC in the high nibble makes it follow the 176 data bits directly, so 36 characters
// (180 bits) hold exactly the serial number, the key and the CRC, and the zero low nibble can be
// dropped.
constexpr size_t kCrcShift = 4;

void checkSize(const std::vector<unsigned char>& bytes, size_t expected, const char* what)
{
    if (bytes.size() != expected)
        throw InvalidParamException(fmt::format("{} must be {} bytes, not {}", what, expected, bytes.size()));
}

void checkCodeLength(const std::string& code)
{
    if (code.size() != kFdskCodeLength)
        throw InvalidQRException(
            fmt::format("code must be {} characters, not {}", kFdskCodeLength, code.size()));
}

void checkHumanReadableLength(const std::string& text)
{
    if (text.size() != kHumanReadableLength)
        throw InvalidQRHumanException(
            fmt::format("human readable code must be {} characters, not {}", kHumanReadableLength, text.size()));
}

}  // namespace

std::string encode(const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk)
{
    checkSize(serialNumber, kSerialNumberSize, "serial number");
    checkSize(fdsk, kFdskSize, "FDSK");

    std::vector<unsigned char> bytes(serialNumber);
    bytes.insert(bytes.end(), fdsk.begin(), fdsk.end());
    // The CRC is computed over the 22 bytes before its own byte is appended.
    bytes.push_back(static_cast<unsigned char>(crc4(bytes) << kCrcShift));

    const std::vector<char> text = algorithm::base32Encode(bytes);
    // 23 bytes give 37 data characters and 3 pads; the 37th character carries only the zero low
    // nibble, so the first 36 characters lose nothing.
    return std::string(text.begin(), text.begin() + kFdskCodeLength);
}

std::string encodeHumanReadable(const std::vector<unsigned char>& serialNumber,
                                const std::vector<unsigned char>& fdsk)
{
    return toHumanReadable(encode(serialNumber, fdsk), kHumanReadableSeparator);
}

std::pair<std::vector<unsigned char>, std::vector<unsigned char>> decode(const std::string& code)
{
    checkCodeLength(code);

    // The codec accepts "=" only as the padding appended here, so a code holding "=" is refused
    // before any byte count depends on it.
    std::vector<char> text(code.begin(), code.end());
    // With the tail the text is 40 characters, five full Base32 blocks whose last one holds three
    // bytes, so the decoder returns exactly 23 bytes.
    text.insert(text.end(), kCodeTail, kCodeTail + 4);
    std::vector<unsigned char> bytes = algorithm::base32Decode(text);

    // The last byte's high nibble is the CRC sent; its low nibble is the zero bits of the restored
    // "A".
    const unsigned char expectedCrc = static_cast<unsigned char>(bytes.back() >> kCrcShift);
    bytes.pop_back();
    // After the pop only the 22 data bytes remain, the same bytes encode ran the CRC over.
    if (crc4(bytes) != expectedCrc)
        throw ChecksumException("checksum does not match");

    // The first 6 bytes are the serial number and the next 16 the key; the pair returns the key
    // first.
    const auto fdskBegin = bytes.begin() + kSerialNumberSize;
    return {std::vector<unsigned char>(fdskBegin, fdskBegin + kFdskSize),
            std::vector<unsigned char>(bytes.begin(), fdskBegin)};
}

std::pair<std::vector<unsigned char>, std::vector<unsigned char>> decodeHumanReadable(const std::string& text)
{
    checkHumanReadableLength(text);
    // A wrong separator count fails in decode: 41 characters holding only four '-' leave 37
    // characters, which checkCodeLength refuses.
    return decode(removeSeparators(text, kHumanReadableSeparator));
}

std::string toHumanReadable(const std::string& code, char separator)
{
    checkCodeLength(code);
    std::string text;
    text.reserve(kHumanReadableLength);
    for (size_t i = 0; i < code.size(); ++i) {
        text.push_back(code[i]);
        const size_t count = i + 1;
        // The separator goes after characters 6, 12, 18, 24 and 30; the count < size test keeps
        // one from following the 36th.
        if (count % kGroupLength == 0 && count < code.size())
            text.push_back(separator);
    }
    return text;
}

std::string removeSeparators(const std::string& text, char separator)
{
    checkHumanReadableLength(text);
    std::string code;
    code.reserve(text.size());
    // Every occurrence of the separator is removed wherever it stands, not just at the group
    // boundaries.
    std::copy_if(text.begin(), text.end(), std::back_inserter(code), [separator](char c) { return c != separator; });
    return code;
}

}  // namespace vormek::knxqr
