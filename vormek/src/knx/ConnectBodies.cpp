/*
 * Registers body fields in wire order: endpoints in the base constructor, the CRI appended later
 * through attachCri, and a raw CRD placed behind the data endpoint.
 */
#include "knx/ConnectBodies.h"

namespace vormek::knx {

ConnectRequestBody::ConnectRequestBody() : KnxNetIpBody(ServiceType)
{
    addFormatter(&_controlEndpoint);
    addFormatter(&_dataEndpoint);
}

void ConnectRequestBody::attachCri(AbstractCRI& cri)
{
    _cri = &cri;
    addFormatter(&cri);
}

PositiveConnectResponseBody::PositiveConnectResponseBody() : ChannelStatusBody(ServiceType)
{
    addFormatter(&_dataEndpoint);
}

GenericPositiveConnectResponseBody::GenericPositiveConnectResponseBody()
{
    addFormatter(&_crd);
}

}  // namespace vormek::knx
