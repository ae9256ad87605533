// Range-checked single-byte reads of received data: the USB port's report and device-feature
// frames, the KNX byte view and local device management read answers through them, so a short
// answer becomes Poco::Exception "Buffer Overrun" (code 0) instead of a read past the end.
#pragma once

#include <cstddef>
#include <vector>

namespace vormek::access {

unsigned char readByteChecked(const unsigned char* data, std::size_t length, std::size_t index);
unsigned char readByteAt(const std::vector<unsigned char>& bytes, std::size_t index);

}  // namespace vormek::access
