// ProtocolLayer: one layer of the kernel's protocol stack (ProtocolStack.h). Layers are linked
// bottom to top by addLayer; a packet going down is walked from the top layer through every
// handleTx, a packet going up from the bottom layer through every handleRx, one walk at a time
// (under the stack's walk lock, on the thread that holds it: the stack's worker, a sender or a
// receiving thread). A layer stops a packet by setting an error on it; an exception thrown by a
// handler is recorded on the packet the same way and ends the walk. When a layer below refuses a
// packet going down (any error but Ignored), the layers above it that the walk passed learn it
// through handleTxRefused, bottom first, before the sender does.
#pragma once

#include "kernel/core/ProtocolPacket.h"

#include <memory>
#include <string>

namespace vormek::kernel {

class ProtocolStack;

class ProtocolLayer
{
public:
    using Ptr = std::shared_ptr<ProtocolLayer>;

    explicit ProtocolLayer(std::string name);
    virtual ~ProtocolLayer();

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void handleTx(const ProtocolPacket::Ptr& packet) = 0;
    virtual void handleRx(const ProtocolPacket::Ptr& packet) = 0;
    // A layer below refused the packet that this layer passed down (its error is set); nothing by
    // default.
    virtual void handleTxRefused(const ProtocolPacket::Ptr& packet);
    // Whether handleRx of this incoming packet, in the layer's present state, would send something
    // (which then waits for the port, or is deferred on the port's delivering thread); asked inside
    // a walk. A layer that never sends on receiving keeps the default, false.
    virtual bool sendsOnReceive(const ProtocolPacket& packet) const;

    // handleTx here, then on every layer below, while the packet has no error.
    void walkDown(const ProtocolPacket::Ptr& packet);
    // handleRx here, then on every layer above, while the packet has no error.
    void walkUp(const ProtocolPacket::Ptr& packet);

    const std::string& getName() const { return _name; }
    // Assertion failures ("protocolStack_", "down_") when not set.
    ProtocolStack& getProtocolStack() const;
    const Ptr& getDown() const;
    const Ptr& getUp() const { return _up; }

    void setProtocolStack(ProtocolStack* stack) { _stack = stack; }
    void setUp(Ptr up) { _up = std::move(up); }
    void setDown(Ptr down) { _down = std::move(down); }

private:
    std::string _name;
    ProtocolStack* _stack = nullptr;
    Ptr _up;
    Ptr _down;
};

}  // namespace vormek::kernel
