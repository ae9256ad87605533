// Framing of KNXnet/IP frames in a TCP byte stream, used by TcpSocketLayer.
#pragma once

#include <cstddef>
#include <vector>

namespace vormek::access {

// Looks for the first complete frame in the buffer. A frame start is a 6-byte header with header
// length 6 and an accepted protocol version; bytes before the first such header are skipped.
// Found: returns true with its offset and leaves the buffer unchanged. Not found: erases the
// bytes before the first plausible (incomplete) header, or all but the last five bytes when
// none begins in the buffer, and returns false. A plausible header whose total length is below 6
// cannot delimit a frame: Poco::Net::ConnectionAbortedException.
bool findKnxNetIpFrame(std::vector<unsigned char>& buffer, const std::vector<unsigned char>& acceptedVersions,
                       std::size_t& offset);

// Takes every complete frame out of the buffer (with the bytes skipped before it), in order.
std::vector<std::vector<unsigned char>> takeKnxNetIpFrames(std::vector<unsigned char>& buffer,
                                                           const std::vector<unsigned char>& acceptedVersions);

}  // namespace vormek::access
