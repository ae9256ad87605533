/*
 * Builds a search request body by placing the endpoint HPAI at offset 0 and appending parameter
 * structures after it in the order given.
 */
#include "frame/knxnetip/ExtendedSearchRequestBody.h"

#include "frame/knxnetip/Structure.h"

namespace vormek::frame::knxnetip {

ExtendedSearchRequestBody::ExtendedSearchRequestBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

ExtendedSearchRequestBody::ExtendedSearchRequestBody(const Hpai& endpoint)
    : AbstractProtocolFrame(endpoint.getSize()) {
    setBuffer(0, endpoint);
}

void ExtendedSearchRequestBody::setSrps(const std::vector<SRP>& srps) {
    // The SRPs start after the HPAI, at its length byte. With an 8-byte HPAI and SRPs of 2 and 4
    // bytes, they land at 8 and 10, so the body reaches at least 14 bytes.
    std::size_t offset = viewAs<Hpai>(structureAt(*this, 0)).getSize();
    for (const SRP& srp : srps) {
        setBuffer(offset, srp);
        offset += srp.getSize();
    }
}

}  // namespace vormek::frame::knxnetip
