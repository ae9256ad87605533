// ValueGenerators: the new values the configuration offers for an item: the next serial number
// and fresh key material. Used by the table's "Increment" and "Generate" commands and by the
// automatic options after a write. Any thread.
#pragma once

#include <vector>

namespace talvo {

// The bytes read as one unsigned big-endian number plus one, same length (all 0xFF wraps to all 0x00).
std::vector<unsigned char> incrementValue(std::vector<unsigned char> bytes);

// count bytes from the operating system's cryptographically secure random source;
// Poco::SystemException when it cannot give them.
std::vector<unsigned char> generateRandom(unsigned int count);

}  // namespace talvo
