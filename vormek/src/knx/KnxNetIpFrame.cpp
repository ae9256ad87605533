/*
 * Keeps a frame's header in step with its one body. Attaching the body registers it behind the
 * header and sets the service type and total length. Every write refreshes the total length, and a
 * read records the byte count that isValid later compares.
 */
#include "knx/KnxNetIpFrame.h"

namespace vormek::knx {

KnxNetIpFrame::KnxNetIpFrame()
{
    addFormatter(&_header);
}

void KnxNetIpFrame::attachBody(KnxNetIpBody& body)
{
    _body = &body;
    addFormatter(&body);
    setDefaults();
}

void KnxNetIpFrame::setDefaults()
{
    if (_body == nullptr)
        return;
    _header.setServiceType(_body->getServiceType());
    _header.setBodyLength(static_cast<unsigned int>(_body->size()));
}

bool KnxNetIpFrame::isValid() const
{
    if (_body == nullptr || !Formatter::isValid())
        return false;
    if (_body->checksServiceType() && _header.getServiceType() != _body->getServiceType())
        return false;
    const unsigned int totalLength = _header.getTotalLength();
    const unsigned int frameLength =
        static_cast<unsigned int>(_header.getHeaderLength()) + static_cast<unsigned int>(_body->size());
    // For example, a 14-byte body needs total length 20, and a frame read from 21 bytes still
    // fails.
    return totalLength == frameLength && (!_readLength || totalLength == *_readLength);
}

void KnxNetIpFrame::beforeWrite()
{
    if (_body != nullptr)
        _header.setBodyLength(static_cast<unsigned int>(_body->size()));
}

int KnxNetIpFrame::read(const Buffer& view)
{
    _readLength = view.getLength();
    return Formatter::read(view);
}

}  // namespace vormek::knx
