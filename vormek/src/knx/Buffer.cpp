/*
 * Implements the bounds-checked accessors of the byte view. Every method passes its range through
 * checkIndex before touching memory, and multi-byte accesses check only their last index.
 */
#include "knx/Buffer.h"

#include <Poco/Exception.h>

#include <cstring>

namespace vormek::knx {

namespace {

// Highest index touched by an access of count bytes from offset; computed wide so that an
// offset near the top of the 32-bit range cannot wrap around into the view.
unsigned long long lastIndex(unsigned int offset, unsigned int count)
{
    // A count of 0 still tests offset itself, so an empty access at the end of the view throws.
    return count == 0 ? offset : static_cast<unsigned long long>(offset) + count - 1;
}

}  // namespace

Buffer::Buffer(unsigned char* data, unsigned int length)
    : _data(data)
    , _length(length)
{
}

// An empty vector leaves the view null, so every access throws. The vector must not reallocate
// while the view is in use, because the view keeps the old data pointer.
Buffer::Buffer(std::vector<unsigned char>& bytes)
    : _data(bytes.empty() ? nullptr : bytes.data())
    , _length(static_cast<unsigned int>(bytes.size()))
{
}

void Buffer::checkIndex(unsigned long long index) const
{
    if (_data == nullptr || index >= _length)
        throw Poco::Exception("Invalid Buffer");
}

unsigned char Buffer::getByte(unsigned int index) const
{
    checkIndex(index);
    return _data[index];
}

void Buffer::setByte(unsigned int index, unsigned char value) const
{
    checkIndex(index);
    _data[index] = value;
}

unsigned short Buffer::getWord(unsigned int index) const
{
    checkIndex(lastIndex(index, 2));
    // The bytes 0x12, 0x34 read as 0x1234.
    return static_cast<unsigned short>((_data[index] << 8) | _data[index + 1]);
}

void Buffer::setWord(unsigned int index, unsigned short value) const
{
    checkIndex(lastIndex(index, 2));
    _data[index] = static_cast<unsigned char>(value >> 8);
    _data[index + 1] = static_cast<unsigned char>(value & 0xFF);
}

const unsigned char* Buffer::getBytes(unsigned int offset, unsigned int count) const
{
    checkIndex(lastIndex(offset, count));
    return _data + offset;
}

void Buffer::setBytes(unsigned int offset, const unsigned char* source, unsigned int count) const
{
    if (source == nullptr || count == 0)
        return;
    checkIndex(lastIndex(offset, count));
    // memmove handles a source that overlaps the view.
    std::memmove(_data + offset, source, count);
}

}  // namespace vormek::knx
