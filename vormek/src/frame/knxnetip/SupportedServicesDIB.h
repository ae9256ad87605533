// The service family blocks: supported service families (type 2) and secured service families
// (type 6), each a list of 2-byte (family id, version) entries after the block's length and type.
#pragma once

#include "frame/knxnetip/DIB.h"

#include <vector>

namespace vormek::frame::knxnetip {

// One (family id, version) entry of a service family block.
class ServiceFamily : public AbstractProtocolFrame {
public:
    static constexpr std::size_t Size = 2;

    // BufferTooSmallException below 2 bytes.
    ServiceFamily(unsigned char* data, std::size_t length, bool view);

    unsigned char getId() const;
    unsigned char getVersion() const;

    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

class SupportedServicesDIB : public DIB {
public:
    // BufferTooSmallException below 2 bytes.
    SupportedServicesDIB(unsigned char* data, std::size_t length, bool view);

    // One view per whole entry from byte 2 up to the length byte (an odd last byte is ignored);
    // the views share this block's bytes. OutOfBoundsException when the length byte lies beyond
    // the block's bytes or below 2.
    std::vector<ServiceFamily> getServiceFamilies() const;
};

class SecureServicesDIB : public SupportedServicesDIB {
public:
    SecureServicesDIB(unsigned char* data, std::size_t length, bool view);
};

}  // namespace vormek::frame::knxnetip
