/*
 * Links the layers of a connector's chain and moves data along it. Neighbours are weak references
 * locked on each call, so passUp and passDown do nothing once a neighbour is gone. Packets seen by
 * a layer go to the owner's notifyRx and notifyTx.
 */
#include "access/ip/tunneling/details/KnxNetIpLayer.h"

#include "access/ip/tunneling/details/KnxNetIpConnector.h"

namespace vormek::access {

KnxNetIpLayer::KnxNetIpLayer(KnxNetIpConnector& owner)
    : _owner(&owner)
{
}

KnxNetIpLayer::~KnxNetIpLayer() = default;

void KnxNetIpLayer::stop()
{
}

void KnxNetIpLayer::onTerminated()
{
}

void KnxNetIpLayer::link(const Ptr& lower, const Ptr& upper)
{
    lower->_upper = upper;
    upper->_lower = lower;
}

void KnxNetIpLayer::propagateTermination()
{
    // The upward walk collects the layers from the lowest up, so the reversed loop can call
    // onTerminated topmost first. Called from the socket layer, that is only the transport layer,
    // and stop then finds no layer below.
    std::vector<Ptr> above;
    for (Ptr layer = getUpper(); layer; layer = layer->getUpper())
        above.push_back(layer);
    for (auto layer = above.rbegin(); layer != above.rend(); ++layer)
        (*layer)->onTerminated();
    for (Ptr layer = getLower(); layer; layer = layer->getLower())
        layer->stop();
}

void KnxNetIpLayer::notifyRx(const connector::PacketPtr& packet)
{
    _owner->notifyRx(packet);
}

void KnxNetIpLayer::notifyTx(const connector::PacketPtr& packet)
{
    _owner->notifyTx(packet);
}

void KnxNetIpLayer::passUp(const connector::PacketPtr& packet)
{
    if (Ptr upper = getUpper())
        upper->onReceive(packet);
}

void KnxNetIpLayer::passDown(const std::vector<unsigned char>& bytes)
{
    if (Ptr lower = getLower())
        lower->send(bytes);
}

}  // namespace vormek::access
