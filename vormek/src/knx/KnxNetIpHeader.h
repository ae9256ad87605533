// The 6-byte KNXnet/IP header (header length, protocol version, service type, total length) as a
// formatter. Every KNXnet/IP frame of the connectors (knx/KnxNetIpFrame.h) starts with one; the TCP
// transport reads it alone to cut frames out of its byte stream.
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <vector>

namespace vormek::knx {

class KnxNetIpHeader : public Formatter
{
public:
    static constexpr unsigned char HeaderLength = 6;
    static constexpr unsigned char ProtocolVersion10 = 0x10;

    KnxNetIpHeader();

    // Header length 6, protocol version 0x10 and the given total length; the service type and the
    // list of accepted versions stay.
    void setDefaults() override;
    // Header length 6, a protocol version from the accepted list, and a total length that at least
    // covers the header itself (a shorter one cannot delimit a frame).
    bool isValid() const override;

    unsigned char getHeaderLength() const { return _headerLength.getValue(); }
    unsigned char getProtocolVersion() const { return _protocolVersion.getValue(); }
    void setProtocolVersion(unsigned char version) { _protocolVersion.setValue(version); }
    unsigned short getServiceType() const { return _serviceType.getValue(); }
    void setServiceType(unsigned short serviceType) { _serviceType.setValue(serviceType); }
    unsigned short getTotalLength() const { return _totalLength.getValue(); }

    // Total length := header length + body length; Poco::RangeException "The body length is to
    // large." when that does not fit 16 bits (the header is then left unchanged). The length is
    // taken unnarrowed so that an oversized body is refused instead of wrapping around.
    void setBodyLength(unsigned int bodyLength);

    const std::vector<unsigned char>& getSupportedVersions() const { return _supportedVersions; }
    void setSupportedVersions(const std::vector<unsigned char>& versions) { _supportedVersions = versions; }

private:
    ByteFormatter _headerLength;
    ByteFormatter _protocolVersion;
    WordFormatter _serviceType;
    WordFormatter _totalLength;
    std::vector<unsigned char> _supportedVersions{0x10, 0x20};
};

}  // namespace vormek::knx
