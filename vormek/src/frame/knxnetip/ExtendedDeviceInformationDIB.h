// The extended device information block (type 8, 8 bytes) of extended search responses: medium
// status, maximal local APDU length and device descriptor type 0 of the server.
#pragma once

#include "frame/knxnetip/DIB.h"

namespace vormek::frame::knxnetip {

class ExtendedDeviceInformationDIB : public DIB {
public:
    static constexpr std::size_t Size = 8;

    // BufferTooSmallException below 8 bytes.
    ExtendedDeviceInformationDIB(unsigned char* data, std::size_t length, bool view);

    unsigned char getMediumStatus() const;
    unsigned short getMaximalLocalApduLength() const;
    unsigned short getDeviceDescriptorType0() const;

    // The DIB's description, then its own name and fields.
    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

}  // namespace vormek::frame::knxnetip
