/*
 * Accepts an acknowledge only when its channel and sequence counter match, then applies the
 * frame's own checks.
 */
#include "knx/KnxNetIpFrames.h"

namespace vormek::knx {

bool GenericDataAckFrameValidator::isValid() const
{
    const ConnectionHeader& header = getBody().getConnectionHeader();
    return header.getChannelId() == _channelId && header.getSequenceCounter() == _sequenceCounter
        && GenericDataAckFrame::isValid();
}

}  // namespace vormek::knx
