// Search request parameters of the extended search request: a length byte, a type code and the
// type's data. RequestSRP asks the servers to include the listed description block types.
#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <vector>

namespace vormek::frame::knxnetip {

class SRP : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 2;

    // An owning SRP 02 00.
    SRP();

    void setStructureLength(unsigned char length);
    void setTypeCode(unsigned char code);

    // Length byte, type code and "type_data", the bytes from 2 by the length byte.
    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

class RequestSRP : public SRP {
public:
    // Largest number of type codes whose SRP length still fits the length byte.
    static constexpr std::size_t MaximumCodes = 0xFF - MinimumSize;

    // The SRP of type 4 listing the description type codes, one byte each; OutOfBoundsException
    // for more codes than the length byte can count.
    explicit RequestSRP(const std::vector<unsigned char>& descriptionTypes);
};

}  // namespace vormek::frame::knxnetip
