/*
 * Registers the four header fields in wire order and presets a header for an empty body (total
 * length 6). It checks the total length against the header length and sets it from a body length.
 */
#include "knx/KnxNetIpHeader.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace vormek::knx {

KnxNetIpHeader::KnxNetIpHeader()
{
    addFormatter(&_headerLength);
    addFormatter(&_protocolVersion);
    addFormatter(&_serviceType);
    addFormatter(&_totalLength);
    KnxNetIpHeader::setDefaults();
}

void KnxNetIpHeader::setDefaults()
{
    _headerLength.setValue(HeaderLength);
    _protocolVersion.setValue(ProtocolVersion10);
    _totalLength.setValue(HeaderLength);
}

bool KnxNetIpHeader::isValid() const
{
    const bool versionAccepted = std::find(_supportedVersions.begin(), _supportedVersions.end(),
                                           _protocolVersion.getValue())
        != _supportedVersions.end();
    return _headerLength.getValue() == HeaderLength && versionAccepted
        && _totalLength.getValue() >= _headerLength.getValue() && Formatter::isValid();
}

void KnxNetIpHeader::setBodyLength(unsigned int bodyLength)
{
    const unsigned int headerLength = _headerLength.getValue();
    // The bound is tested by subtraction, so nothing overflows: with header 6, body 65529 gives
    // total 65535 and body 65530 throws.
    if (bodyLength > 0xFFFFu - headerLength)
        throw Poco::RangeException("The body length is to large.");
    _totalLength.setValue(static_cast<unsigned short>(headerLength + bodyLength));
}

}  // namespace vormek::knx
