// Byte sequences as dynamic values, built where the value keeps them. A Poco::Dynamic::Var copies
// whatever it is made from, so a vector made first and handed over is allocated and copied twice;
// the frame descriptions store a byte value for every frame and field, and build it here once.
// Pure functions; any thread.
#pragma once

#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <vector>

namespace vormek::utility {

// A value holding std::vector<unsigned char> with the size bytes at data (none when size is 0).
inline Poco::Dynamic::Var bytesValue(const unsigned char* data, std::size_t size)
{
    Poco::Dynamic::Var value{std::vector<unsigned char>()};
    if (size > 0)
    {
        // The held vector is the value's own, non-const object; only the access is const.
        auto& held = const_cast<std::vector<unsigned char>&>(value.extract<std::vector<unsigned char>>());
        held.assign(data, data + size);
    }
    return value;
}

} // namespace vormek::utility
