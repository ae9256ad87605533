/*
 * Implements the common access port: it sets the identity properties at construction and after
 * each property reset, and forwards every received packet first to the queue connector's listeners
 * and then to the owned stack.
 */
#include "access/core/AccessPort.h"

#include "access/core/PortKeys.h"
#include "connector/ConnectorKeys.h"
#include "utility/PropertyAttributes.h"

namespace vormek::access {

AccessPort::AccessPort(std::shared_ptr<stack::AbstractStack> stack)
    : _stack(std::move(stack))
{
    initProperties();
}

void AccessPort::initProperties()
{
    setProperty(keys::PortId, 0);
    setProperty(connector::keys::PortType, std::string("AccessPort"));
    setProperty(keys::PortTypeDescription, std::string());
    utility::setDescription(*this, keys::PortId, "Port Id");
    utility::setReadOnly(*this, keys::PortId, true);
    utility::setDescription(*this, keys::PortTypeDescription, "Port Type");
    utility::setReadOnly(*this, keys::PortTypeDescription, true);
}

void AccessPort::resetProperties()
{
    QueueConnector::resetProperties();
    // The base reset runs first and the defaults are applied again, so port.id reads 0 until a
    // holder sets it.
    initProperties();
}

void AccessPort::notifyRx(connector::PacketPtr packet)
{
    // A null packet reaches neither the listeners nor the stack.
    if (!packet)
        return;
    QueueConnector::notifyRx(packet);
    _stack->receive(packet);
}

bool AccessPort::isListed() const
{
    return false;
}

bool AccessPort::isEnabledByDefault() const
{
    return false;
}

int AccessPort::getPortId() const
{
    return getProperty(keys::PortId, 0).convert<int>();
}

std::shared_ptr<stack::AbstractStack> AccessPort::getStack() const
{
    return _stack;
}

}  // namespace vormek::access
