// Typed frames over a range of another buffer. viewAs gives a frame that shares the range's
// bytes (the owner of those bytes must outlive it, so pass views such as getSubBuffer results or
// buffers that stay alive); copyAs gives an owning copy that lives on its own. Both run the frame
// class's parsing constructor, so its minimum length is checked.
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame {

template <class FrameClass>
FrameClass viewAs(const Buffer& range) {
    return FrameClass(const_cast<unsigned char*>(range.getData()), range.getSize(), true);
}

template <class FrameClass>
FrameClass copyAs(const Buffer& range) {
    return FrameClass(const_cast<unsigned char*>(range.getData()), range.getSize(), false);
}

}  // namespace vormek::frame
