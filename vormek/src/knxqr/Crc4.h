// The 4-bit checksum of the FDSK code (FdskCode.h): polynomial x^4 + x + 1, initial value 0, most
// significant bit first, no reflection and no final inversion.
#pragma once

#include <cstdint>
#include <vector>

namespace vormek::knxqr {

// The CRC-4 of the bytes, in the low 4 bits of the result.
std::uint8_t crc4(const std::vector<unsigned char>& bytes);

}  // namespace vormek::knxqr
