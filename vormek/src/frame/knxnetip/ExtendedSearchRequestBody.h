// The body of a SEARCH_REQUEST_EXTENDED: the discovery endpoint HPAI followed by search request
// parameters, which the device search builds to ask for the blocks it needs.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SRP.h"

#include <vector>

namespace vormek::frame::knxnetip {

class ExtendedSearchRequestBody : public AbstractProtocolFrame {
public:
    ExtendedSearchRequestBody(unsigned char* data, std::size_t length, bool view);
    // An owning body holding the HPAI's bytes.
    explicit ExtendedSearchRequestBody(const Hpai& endpoint);

    // Writes the SRPs in order after the HPAI, growing the body as needed; bytes beyond the last
    // SRP written stay. BufferTooSmallException when the HPAI's length byte is below 8,
    // OutOfBoundsException when it runs past the body.
    void setSrps(const std::vector<SRP>& srps);
};

}  // namespace vormek::frame::knxnetip
