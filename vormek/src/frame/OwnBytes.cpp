#include "frame/knx/OwnBytes.h"

namespace vormek::frame::knx {

void ownBytesBeforeWriting(Buffer& frame) {
    if (!frame.isOwning())
        frame.assign(frame.getBytes());
}

}  // namespace vormek::frame::knx
