// The body of the TUNNELLING_FEATURE services (get, response, set, info): a connection header,
// the feature identifier, a return code (reserved in requests) and the feature value. The
// tunnelling connector builds requests with it and reads responses and infos through a view.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/ConnectionHeader.h"

#include <vector>

namespace vormek::frame::knxnetip {

class TunnelingFeatureBody : public AbstractProtocolFrame {
public:
    // An owning body 04 00 00 00 00 00.
    TunnelingFeatureBody();
    // An owning, zero-filled body whose connection header length byte is 4; OutOfBoundsException
    // for size 0.
    explicit TunnelingFeatureBody(std::size_t size);
    // A body over received bytes (no minimum: the accessors check their ranges).
    TunnelingFeatureBody(unsigned char* data, std::size_t length, bool view);

    // A view of the connection header (its length byte at least 4).
    ConnectionHeader getConnectionHeader() const;
    unsigned char getFeatureId() const;
    void setFeatureId(unsigned char featureId);
    unsigned char getReturnCode() const;
    // A copy of the bytes after the return code (empty when the body ends there).
    std::vector<unsigned char> getFeatureValue() const;
    // Writes the value after the return code, growing the body when it is shorter.
    void setFeatureValue(const std::vector<unsigned char>& value);

private:
    // Offset of the feature identifier: the connection header's length byte.
    std::size_t featureOffset() const;
};

}  // namespace vormek::frame::knxnetip
