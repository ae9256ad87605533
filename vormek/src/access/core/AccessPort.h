// AccessPort: the base of every access port (the KNX port and through it the USB, tunnelling,
// routing and mock ports).
//
// A queue connector that owns the port's stack (stack/core/AbstractStack.h) and publishes the
// port's identity: "port.id" (its number in the port holder, 0 while no holder has it),
// "port.type" (the factory's type key, overwritten by each subclass) and "port.type_description"
// (the display name of the type). Every packet a port reports as received goes first to the
// connector's listeners (scoped receive queues, packet signals) and then into the stack, so an
// exchange waiting on a scoped queue sees each packet before the stack has processed it.
#pragma once

#include "connector/QueueConnector.h"
#include "stack/core/AbstractStack.h"

#include <memory>

namespace vormek::access {

class AccessPort : public connector::QueueConnector
{
public:
    using Ptr = std::shared_ptr<AccessPort>;

    void notifyRx(connector::PacketPtr packet) override;
    void resetProperties() override;

    // Whether the factory offers the type to the user, and the flag it lists beside it.
    virtual bool isListed() const;
    virtual bool isEnabledByDefault() const;

    int getPortId() const;
    std::shared_ptr<stack::AbstractStack> getStack() const;

protected:
    explicit AccessPort(std::shared_ptr<stack::AbstractStack> stack);

    void initProperties();

private:
    const std::shared_ptr<stack::AbstractStack> _stack;
};

}  // namespace vormek::access
