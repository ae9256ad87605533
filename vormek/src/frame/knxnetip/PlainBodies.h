// Bodies that the frame factory recognises by service type but does not take apart: they are
// described by their bytes alone ("frame.data" and "frame.size").
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

// SEARCH_RESPONSE.
class SearchResponseBody : public AbstractProtocolFrame {
public:
    SearchResponseBody(unsigned char* data, std::size_t length, bool view);
};

// SESSION_REQUEST of KNXnet/IP Secure.
class SessionRequestBody : public AbstractProtocolFrame {
public:
    SessionRequestBody(unsigned char* data, std::size_t length, bool view);
};

// SESSION_RESPONSE of KNXnet/IP Secure.
class SessionResponseBody : public AbstractProtocolFrame {
public:
    SessionResponseBody(unsigned char* data, std::size_t length, bool view);
};

}  // namespace vormek::frame::knxnetip
