// Small helpers of the KNXnet/IP parts and the KNX port: the medium bits of a media-types value
// (KNXnet/IP DEVICE_INFO and the port property "knx.media_types"), bit 0 of a status byte, and a
// range-checked big-endian word reader for property values.
#pragma once

#include <vector>

namespace vormek::access {

inline bool isMediumTp1(unsigned int mediaTypes) { return (mediaTypes & 0x02) != 0; }
inline bool isMediumPl(unsigned int mediaTypes) { return (mediaTypes & 0x04) != 0; }
inline bool isMediumRf(unsigned int mediaTypes) { return (mediaTypes & 0x10) != 0; }
inline bool isMediumIp(unsigned int mediaTypes) { return (mediaTypes & 0x20) != 0; }
inline bool isBit0Set(unsigned int value) { return (value & 0x01) != 0; }

// The big-endian word at bytes 2n and 2n + 1; Poco::Exception "Buffer Overrun" when the vector
// is shorter than 2n + 2 bytes.
unsigned short readUInt16BigEndian(const std::vector<unsigned char>& bytes, unsigned int n);

}  // namespace vormek::access
