/*
 * The constructors register the fields in wire order, so the order of the addFormatter calls is
 * the encoded order of the body.
 */
#include "knx/SearchBodies.h"

namespace vormek::knx {

HpaiBody::HpaiBody(unsigned short serviceType) : KnxNetIpBody(serviceType)
{
    addFormatter(&_hpai);
}

SearchResponseBody::SearchResponseBody() : KnxNetIpBody(ServiceType)
{
    addFormatter(&_controlEndpoint);
    addFormatter(&_deviceInformation);
    addFormatter(&_supportedServices);
    addFormatter(&_dibData);
}

}  // namespace vormek::knx
