/*
 * Gives every layer its default behaviour: each direction hands the packet to the stack under this
 * layer's id, and the stack finds the next layer or the stack's edge.
 */
#include "stack/core/AbstractLayer.h"

#include "stack/core/AbstractStack.h"

namespace vormek::stack {

AbstractLayer::AbstractLayer(int id, AbstractStack* stack)
    : _id(id)
    , _stack(stack)
{
}

AbstractLayer::~AbstractLayer() = default;

void AbstractLayer::send(const connector::PacketPtr& packet)
{
    _stack->sendDown(_id, packet);
}

void AbstractLayer::receive(const connector::PacketPtr& packet)
{
    _stack->sendUp(_id, packet);
}

}  // namespace vormek::stack
