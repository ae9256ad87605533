/*
 * Implements the two walks. walkDown follows the _down links from the calling layer and walkUp
 * follows the _up links, each ending at the first error or at the end of the chain. A handler's
 * Poco exception becomes the packet's error. Going down, a refusal is reported back up as far as
 * the layer where the walk began.
 */
#include "kernel/core/ProtocolLayer.h"

#include <Poco/Bugcheck.h>
#include "kernel/KernelException.h"

#include <Poco/Exception.h>

namespace vormek::kernel {

namespace {

// An exception without a code of its own must still stop the packet.
int errorCodeOf(const Poco::Exception& e)
{
    // An exception with code 0 is recorded as ProtocolError, so hasNoError turns false and the
    // loop stops.
    return e.code() != 0 ? e.code() : ProtocolError;
}

}  // namespace

ProtocolLayer::ProtocolLayer(std::string name)
    : _name(std::move(name))
{
}

ProtocolLayer::~ProtocolLayer() = default;

void ProtocolLayer::handleTxRefused(const ProtocolPacket::Ptr&)
{
}

bool ProtocolLayer::sendsOnReceive(const ProtocolPacket&) const
{
    return false;
}

void ProtocolLayer::walkDown(const ProtocolPacket::Ptr& packet)
{
    for (ProtocolLayer* layer = this; layer && packet->hasNoError(); layer = layer->_down.get()) {
        try {
            layer->handleTx(packet);
        } catch (const Poco::Exception& e) {
            // Going down, the exception is kept as the error's cause with its display text; going
            // up, only the code is recorded.
            packet->setError(errorCodeOf(e), e, *layer);
        }
        if (!packet->hasNoError() && packet->getErrorCode() != Ignored) {
            // Every layer from the one above the refuser up to the starting layer is told.
            // Starting at layer 3 and refused at layer 1, layer 2 and then layer 3 get
            // handleTxRefused. If the starting layer refuses, no layer is told.
            for (ProtocolLayer* above = layer; above != this;) {
                above = above->_up.get();
                above->handleTxRefused(packet);
            }
        }
    }
}

void ProtocolLayer::walkUp(const ProtocolPacket::Ptr& packet)
{
    for (ProtocolLayer* layer = this; layer && packet->hasNoError(); layer = layer->_up.get()) {
        try {
            layer->handleRx(packet);
        } catch (const Poco::Exception& e) {
            packet->setError(errorCodeOf(e), *layer);
            return;
        }
    }
}

ProtocolStack& ProtocolLayer::getProtocolStack() const
{
    poco_assert_msg(_stack, "protocolStack_");
    return *_stack;
}

const ProtocolLayer::Ptr& ProtocolLayer::getDown() const
{
    poco_assert_msg(_down, "down_");
    return _down;
}

}  // namespace vormek::kernel
