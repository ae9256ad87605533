// The body of a DESCRIPTION_RESPONSE: the device information block, the supported service
// families block, then any further blocks. The blocks are views of the body's bytes.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/SupportedServicesDIB.h"

namespace vormek::frame::knxnetip {

class DescriptionResponseBody : public AbstractProtocolFrame {
public:
    DescriptionResponseBody(unsigned char* data, std::size_t length, bool view);
    // A view of a view (for example a frame's getBody), a copy of an owning buffer.
    explicit DescriptionResponseBody(const Buffer& body);

    // The first block. OutOfBoundsException when it runs past the body, BufferTooSmallException
    // when its length byte is below 54.
    DeviceInformationDIB getDeviceInformationDib() const;
    // The second block. OutOfBoundsException when it runs past the body.
    SupportedServicesDIB getSupportedServicesDib() const;
    // True when bytes follow the first two blocks.
    bool hasOtherDibs() const;
    // A view of the bytes after the first two blocks (empty when none remain).
    Buffer getOtherDibs() const;

private:
    std::size_t otherDibsOffset() const;
};

}  // namespace vormek::frame::knxnetip
