/*
 * Builds a KNX port stack with a single layer under id 1, and swaps that layer between the
 * pass-through kind and the local transport kind.
 */
#include "stack/core/KnxStack.h"

#include "access/core/KnxPort.h"
#include "stack/core/LocalTransportLayer.h"

namespace vormek::stack {

namespace {

constexpr int TransportLayerId = 1;

}  // namespace

KnxStack::KnxStack(access::KnxPort* port)
    : AbstractStack(port)
{
    addLayer(std::make_unique<KnxTransportLayer>(TransportLayerId, this));
}

void KnxStack::setLocalTransportLayer(bool local)
{
    // Id 1 exists from the constructor on, so setLayer never takes its do-nothing path here.
    if (local)
        setLayer(TransportLayerId, std::make_unique<LocalTransportLayer>(TransportLayerId, this));
    else
        setLayer(TransportLayerId, std::make_unique<KnxTransportLayer>(TransportLayerId, this));
}

}  // namespace vormek::stack
