// The property keys that every frame description starts with (see Buffer::toProperties and
// AbstractProtocolFrame): the bytes, their number, the frame family and the frame's class name.
#pragma once

#include <string>

namespace vormek::frame::keys {

inline const std::string FrameData = "frame.data";
inline const std::string FrameSize = "frame.size";
inline const std::string FrameProtocol = "frame.protocol";
inline const std::string FrameName = "frame.name";

}  // namespace vormek::frame::keys
