/*
 * Fixes each channel body's field order by registering its children once in the constructor;
 * request bodies then zero their reserved byte.
 */
#include "knx/ChannelBodies.h"

namespace vormek::knx {

ChannelRequestBody::ChannelRequestBody(unsigned short serviceType) : KnxNetIpBody(serviceType)
{
    addFormatter(&_channelId);
    addFormatter(&_reserved);
    addFormatter(&_controlEndpoint);
    ChannelRequestBody::setDefaults();
}

void ChannelRequestBody::setDefaults()
{
    _reserved.setValue(0);
}

ChannelStatusBody::ChannelStatusBody(unsigned short serviceType) : KnxNetIpBody(serviceType)
{
    addFormatter(&_channelId);
    addFormatter(&_status);
}

}  // namespace vormek::knx
