// Framing of KNXnet/IP frames in the TCP byte stream of a tunnelling or device management
// connection, used by TcpSocketLayer. Pure functions, any thread.
//
// The stream is in step from its first byte: each frame begins where the one before it ended. So
// the bytes at a frame start must be a header that passes its check (header length 6, an accepted
// protocol version, a total length that a frame of its service type on such a connection can
// have), and a data request whose cEMI message states its own length (an L_Data) must have that
// length. Anything else means that the stream can no longer be cut into frames that can be
// trusted: it is corrupt, and is found so as soon as the bytes that show it have come, instead of
// skipping bytes or waiting for a frame that never ends.
#pragma once

#include "access/ip/details/KnxNetIpDatagram.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vormek::access {

// The longest frame such a connection carries: a TUNNELLING_REQUEST or DEVICE_CONFIGURATION_REQUEST
// around the longest cEMI message.
constexpr std::size_t LongestStreamFrame = LongestConnectionFrame;

struct StreamFrames
{
    // The complete frames from the front of the buffer, in order.
    std::vector<std::vector<unsigned char>> frames;
    // What is wrong at the frame start after them; empty while the stream can be trusted.
    std::string corruption;
};

// Takes the complete frames out of the buffer and leaves the start of one still arriving. When a
// frame start shows the stream corrupt, the frames before it are returned with the corruption
// (and the buffer is left as it is from there).
StreamFrames takeKnxNetIpFrames(std::vector<unsigned char>& buffer, const std::vector<unsigned char>& acceptedVersions);

}  // namespace vormek::access
