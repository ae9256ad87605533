#include "knxqr/Crc4.h"

#include <array>

namespace vormek::knxqr {

namespace {

// The polynomial's low terms (x + 1 = 0x3) placed in the high nibble, where the table keeps the
// running remainder.
constexpr std::uint8_t kPolynomialHighNibble = 0x30;

constexpr std::array<std::uint8_t, 256> makeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned int i = 0; i < 256; ++i) {
        unsigned int value = i;
        for (int step = 0; step < 8; ++step) {
            const bool carry = (value & 0x80) != 0;
            value = (value << 1) & 0xFF;
            if (carry)
                value ^= kPolynomialHighNibble;
        }
        table[i] = static_cast<std::uint8_t>(value);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = makeTable();

}  // namespace

std::uint8_t crc4(const std::vector<unsigned char>& bytes)
{
    std::uint8_t remainder = 0;
    for (unsigned char byte : bytes)
        remainder = kTable[static_cast<std::uint8_t>(byte ^ remainder)];
    return static_cast<std::uint8_t>(remainder >> 4);
}

}  // namespace vormek::knxqr
