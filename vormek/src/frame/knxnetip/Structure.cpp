/*
 * Cuts one length-prefixed structure out of a byte buffer as a view.
 */
#include "frame/knxnetip/Structure.h"

namespace vormek::frame::knxnetip {

Buffer structureAt(const Buffer& bytes, std::size_t offset) {
    return bytes.getSubBuffer(offset, bytes.getByte(offset));
}

}  // namespace vormek::frame::knxnetip
