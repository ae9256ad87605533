/*
 * Copies a viewing frame's valid bytes into its own storage before writing.
 */
#include "frame/OwnBytes.h"

namespace vormek::frame {

void ownBytesBeforeWriting(Buffer& frame) {
    if (!frame.isOwning())
        frame.assign(frame.getBytes());
}

}  // namespace vormek::frame
