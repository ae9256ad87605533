/*
 * Reads a big-endian word out of a byte vector by word index and refuses an index whose two bytes
 * lie past the end.
 */
#include "access/ip/details/ByteOrder.h"

#include <Poco/Exception.h>

namespace vormek::access {

unsigned short readUInt16BigEndian(const std::vector<unsigned char>& bytes, unsigned int n)
{
    // Computed in 64 bits, so 2n cannot wrap for a large n.
    const unsigned long long first = 2ULL * n;
    if (bytes.empty() || bytes.size() < first + 2)
        throw Poco::Exception("Buffer Overrun");
    // Example: bytes 12 34 56 78 with n = 1 give 0x5678.
    return static_cast<unsigned short>((bytes[first] << 8) | bytes[first + 1]);
}

}  // namespace vormek::access
