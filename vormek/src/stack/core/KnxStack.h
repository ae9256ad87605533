// KnxStack: the port stack of a KNX port. It holds one layer with id 1: the pass-through
// KnxTransportLayer while the protocol kernel runs its own transport layer, or the
// LocalTransportLayer while the kernel uses the interface's (setLocalTransportLayer, called by
// the kernel when it is set up and by the service port manager when it goes).
#pragma once

#include "stack/core/AbstractStack.h"

namespace vormek::access {
class KnxPort;
}

namespace vormek::stack {

class KnxStack : public AbstractStack
{
public:
    using Ptr = std::shared_ptr<KnxStack>;

    // The port owns the stack; the stack sends down into it.
    explicit KnxStack(access::KnxPort* port);

    // Installs a new layer 1 of the kind asked for; traffic of other threads may go on meanwhile.
    void setLocalTransportLayer(bool local);
};

}  // namespace vormek::stack
