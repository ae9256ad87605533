/*
 * Copies exactly six bytes into a fixed array and throws Poco::RangeException for anything
 * shorter; the pointer form also accepts longer input.
 */
#include "access/ip/details/SixByteArray.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace vormek::knx {

SixByteArray::SixByteArray(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() != Size)
        throw Poco::RangeException("Expected 6 bytes");
    std::copy(bytes.begin(), bytes.end(), _bytes.begin());
}

SixByteArray::SixByteArray(const unsigned char* bytes, unsigned int count)
{
    if (bytes == nullptr || count < Size)
        throw Poco::RangeException("Expected 6 bytes");
    // Bytes past the sixth are ignored, so a count of 8 copies bytes 0 to 5.
    std::copy(bytes, bytes + Size, _bytes.begin());
}

std::vector<unsigned char> SixByteArray::toVector() const
{
    return {_bytes.begin(), _bytes.end()};
}

}  // namespace vormek::knx
