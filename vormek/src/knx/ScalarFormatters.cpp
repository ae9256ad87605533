/*
 * Reads and writes the byte, word and four-byte integer leaf formatters. Each one codes its value
 * at offset 0 of the view it is given and returns size() as the byte count, so a composite
 * formatter can step past the field by that amount.
 */
#include "knx/ByteFormatter.h"
#include "knx/UIntFormatter.h"
#include "knx/WordFormatter.h"

#include <Poco/Exception.h>

namespace vormek::knx {

int ByteFormatter::read(const Buffer& view)
{
    _value = view.getByte(0);
    return size();
}

int ByteFormatter::write(const Buffer& view)
{
    view.setByte(0, _value);
    return size();
}

int WordFormatter::read(const Buffer& view)
{
    _value = view.getWord(0);
    return size();
}

int WordFormatter::write(const Buffer& view)
{
    view.setWord(0, _value);
    return size();
}

int UIntFormatter::read(const Buffer& view)
{
    if (view.getData() == nullptr || view.getLength() < 4)
        throw Poco::Exception("Buffer Overrun");
    const unsigned char* bytes = view.getBytes(0, 4);
    // Most significant byte first: the bytes 01 02 03 04 read as 0x01020304.
    _value = (static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16)
        | (static_cast<unsigned int>(bytes[2]) << 8) | bytes[3];
    return size();
}

int UIntFormatter::write(const Buffer& view)
{
    // Split most significant byte first, the mirror of read.
    const unsigned char bytes[4] = {static_cast<unsigned char>(_value >> 24),
                                    static_cast<unsigned char>(_value >> 16),
                                    static_cast<unsigned char>(_value >> 8),
                                    static_cast<unsigned char>(_value)};
    view.setBytes(0, bytes, 4);
    return size();
}

}  // namespace vormek::knx
