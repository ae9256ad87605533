/*
 * Checks for null and for bounds before each single-byte read; readByteAt hands a vector's pointer
 * and size to readByteChecked.
 */
#include "access/core/CheckedRead.h"

#include <Poco/Exception.h>

namespace vormek::access {

unsigned char readByteChecked(const unsigned char* data, std::size_t length, std::size_t index)
{
    // Index 3 of a 3-byte buffer throws, and an empty buffer throws for every index.
    if (data == nullptr || index >= length)
        throw Poco::Exception("Buffer Overrun");
    return data[index];
}

unsigned char readByteAt(const std::vector<unsigned char>& bytes, std::size_t index)
{
    return readByteChecked(bytes.data(), bytes.size(), index);
}

}  // namespace vormek::access
