/*
 * Constructors of the bodies kept as plain bytes: each only passes the data, length and view flag
 * to AbstractProtocolFrame, with no minimum size and no fields of its own.
 */
#include "frame/knxnetip/PlainBodies.h"

namespace vormek::frame::knxnetip {

SearchResponseBody::SearchResponseBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

SessionRequestBody::SessionRequestBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

SessionResponseBody::SessionResponseBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

}  // namespace vormek::frame::knxnetip
