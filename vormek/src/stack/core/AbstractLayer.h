// The layers of a port stack (stack/core/AbstractStack.h). A layer sees every packet that
// travels down (send, towards the port) or up (receive, towards the stack's users) and hands it
// on to its neighbour through its stack, possibly rewritten, answered or swallowed on the way.
//
//   AbstractLayer           passes both directions on unchanged
//   +- KnxLayer             base of the KNX layers
//      +- KnxTransportLayer pass-through, used while the protocol kernel runs its own transport
//      +- LocalTransportLayer (stack/core/LocalTransportLayer.h) maps link-layer requests onto
//                           the interface's own transport layer
#pragma once

#include "connector/Packet.h"

namespace vormek::stack {

class AbstractStack;

class AbstractLayer
{
public:
    // The stack owns the layer; id is non-zero and unique within the stack.
    AbstractLayer(int id, AbstractStack* stack);
    AbstractLayer(const AbstractLayer&) = delete;
    AbstractLayer& operator=(const AbstractLayer&) = delete;
    virtual ~AbstractLayer();

    // A packet travelling down; the base hands it to the stack's sendDown.
    virtual void send(const connector::PacketPtr& packet);
    // A packet travelling up; the base hands it to the stack's sendUp.
    virtual void receive(const connector::PacketPtr& packet);

    int getId() const { return _id; }

protected:
    AbstractStack& stack() const { return *_stack; }

private:
    int _id;
    AbstractStack* _stack;
};

class KnxLayer : public AbstractLayer
{
public:
    using AbstractLayer::AbstractLayer;
};

class KnxTransportLayer : public KnxLayer
{
public:
    using KnxLayer::KnxLayer;
};

}  // namespace vormek::stack
