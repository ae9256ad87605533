// The spellings in which a key could show in a log line, an exception text or a file: hex with and
// without spaces, upper and lower case. For tests that look for secrets where none may be.
#pragma once

#include "utility/LoggerFormatter.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace talvo::test {

inline std::vector<std::string> secretSpellings(const std::vector<unsigned char>& key)
{
    const std::string spaced = vormek::utility::bytesToHexString(key);
    std::string packed = spaced;
    packed.erase(std::remove(packed.begin(), packed.end(), ' '), packed.end());
    std::string lower = packed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return {spaced, packed, lower};
}

// A 32-bit access key as the four bytes it travels in.
inline std::vector<unsigned char> keyBytes(unsigned int key)
{
    return {static_cast<unsigned char>(key >> 24), static_cast<unsigned char>(key >> 16),
        static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)};
}

}  // namespace talvo::test
