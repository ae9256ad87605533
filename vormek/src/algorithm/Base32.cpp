/*
 * Converts between bytes and RFC 4648 Base32 text, working in 5-byte groups that map to 8
 * characters. The encoder zero-fills the last group and replaces the characters that stand only
 * for the fill with "=". The decoder checks the length and the padding, reads the padding as zero
 * bits, and cuts the matching number of bytes from the end.
 */
#include "algorithm/Base32.h"

#include "algorithm/AlgorithmException.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace vormek::algorithm {

namespace {

constexpr char kAlphabet[32] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
                                'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '2', '3', '4', '5', '6', '7'};
constexpr char kPad = '=';
constexpr size_t kGroupBytes = 5;
constexpr size_t kGroupChars = 8;
constexpr int kNoValue = -1;

// Character -> 5-bit value, kNoValue for every character outside the alphabet.
const std::array<int, 256>& decodeTable()
{
    // Built once on first use; static initialisation also makes the first call thread-safe.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(kNoValue);
        for (int value = 0; value < 32; ++value)
            t[static_cast<unsigned char>(kAlphabet[value])] = value;
        return t;
    }();
    return table;
}

// Padding characters an encoder writes for a last group of 1, 2, 3 or 4 zero-filled bytes.
constexpr size_t padCharsFor(size_t addedBytes) { return addedBytes * 8 / 5; }

// Bytes the decoder drops for n padding characters (1, 3, 4, 6 give 1, 2, 3, 4).
constexpr size_t padBytesFor(size_t padChars) { return (padChars * 5 + 4) / 8; }

bool isValidPadCount(size_t padChars)
{
    // Only these counts fit a whole number of input bytes: 1 to 4 fill bytes give 1, 3, 4 or 6
    // padding characters.
    return padChars == 0 || padChars == 1 || padChars == 3 || padChars == 4 || padChars == 6;
}

}  // namespace

std::vector<char> base32Encode(const std::vector<unsigned char>& bytes)
{
    // For 7 bytes, added is (5 - 2) % 5 = 3, so the data fills two groups; a multiple of 5 gives
    // 0.
    const size_t added = (kGroupBytes - bytes.size() % kGroupBytes) % kGroupBytes;
    std::vector<unsigned char> padded(bytes);
    padded.resize(bytes.size() + added, 0);

    std::vector<char> text;
    text.reserve(padded.size() / kGroupBytes * kGroupChars);
    for (size_t group = 0; group < padded.size(); group += kGroupBytes) {
        std::uint64_t bits = 0;
        for (size_t i = 0; i < kGroupBytes; ++i)
            bits = (bits << 8) | padded[group + i];
        // Shifts from 35 down to 0 take eight 5-bit slices, starting with the top bits.
        for (int shift = 35; shift >= 0; shift -= 5)
            text.push_back(kAlphabet[(bits >> shift) & 0x1F]);
    }
    // With 3 fill bytes, 24 / 5 = 6 when rounded down... correction: 24 / 5 = 4, so the last 4
    // characters become "="; empty input gives no text and no padding.
    const size_t padChars = padCharsFor(added);
    for (size_t i = text.size() - padChars; i < text.size(); ++i)
        text[i] = kPad;
    return text;
}

std::vector<unsigned char> base32Decode(const std::vector<char>& text)
{
    if (text.size() % kGroupChars != 0)
        throw InvalidBase32CharacterException(
            fmt::format("text length {} is not a multiple of {}", text.size(), kGroupChars));

    size_t padChars = 0;
    // The count stops at the text size, so text made only of "=" gives 8 or more and is rejected.
    while (padChars < text.size() && text[text.size() - 1 - padChars] == kPad)
        ++padChars;
    if (!isValidPadCount(padChars))
        throw InvalidBase32CharacterException(fmt::format("invalid padding of {} characters", padChars));

    const auto& table = decodeTable();
    const size_t dataChars = text.size() - padChars;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / kGroupChars * kGroupBytes);
    for (size_t group = 0; group < text.size(); group += kGroupChars) {
        std::uint64_t bits = 0;
        for (size_t i = group; i < group + kGroupChars; ++i) {
            int value = 0;
            // Padding positions count as value 0, and a "=" anywhere else fails the table lookup.
            if (i < dataChars) {
                value = table[static_cast<unsigned char>(text[i])];
                // The position only: the text may be a secret.
                if (value == kNoValue)
                    throw InvalidBase32CharacterException(
                        fmt::format("character at position {} is not in the Base32 alphabet", i + 1));
            }
            bits = (bits << 5) | static_cast<std::uint64_t>(value);
        }
        // Eight 5-bit values give 40 bits, which come out as five bytes, most significant first.
        for (int shift = 32; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    // Six padding characters drop (30 + 4) / 8 = 4 bytes, which leaves 1 byte from the last group.
    bytes.resize(bytes.size() - padBytesFor(padChars));
    return bytes;
}

}  // namespace vormek::algorithm
