// The 6-byte header in front of every KNXnet/IP datagram: header length, protocol version,
// service type and total length (header plus body), big-endian. KnxNetIpFrame points a header at
// its own first bytes to read and write these fields in place.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

class KnxNetIpHeader : public AbstractProtocolFrame {
public:
    static constexpr std::size_t Size = 6;
    static constexpr unsigned char ProtocolVersion10 = 0x10;

    // An owning header 06 10 00 00 00 06.
    KnxNetIpHeader();
    // BufferTooSmallException below 6 bytes.
    KnxNetIpHeader(unsigned char* data, std::size_t length, bool view);

    unsigned char getHeaderLength() const;
    unsigned char getProtocolVersion() const;
    unsigned short getServiceType() const;
    void setServiceType(unsigned short serviceType);
    unsigned short getTotalLength() const;
    void setTotalLength(unsigned short totalLength);

    void toProperties(utility::PropertyCollection& properties) const override;
    // Header length, protocol version and a total length of 6; the service type stays.
    void init() override;
};

}  // namespace vormek::frame::knxnetip
