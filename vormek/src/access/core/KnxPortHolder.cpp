/*
 * Holds one port at a time and repeats its packet and event signals through the holder's own
 * signals, so listeners stay connected when the port changes. One recursive mutex guards the port
 * and both connections; holdPort calls releasePort while holding it, and when the release guard
 * refuses, the new port is not taken.
 */
#include "access/core/KnxPortHolder.h"

#include "access/usb/UsbPortEnumerator.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek::access {

KnxPortHolder::KnxPortHolder()
{
    // USB ports created from now on recognise every supported interface.
    UsbPortEnumerator::initSupportedIds();
}

KnxPortHolder::~KnxPortHolder()
{
    _packetConnection.disconnect();
    _eventConnection.disconnect();
}

bool KnxPortHolder::holdPort(connector::Connector::Ptr port)
{
    Lock lock(_mutex);
    if (_port == port)
        return true;
    releasePort();
    if (_port)
        return false;
    _port = std::move(port);
    // A null port is accepted: nothing is held afterwards and true is returned.
    if (_port) {
        _packetConnection = _port->getPacketSignal().connect(
            [this](connector::PacketPtr packet, int direction) { _packetSignal(packet, direction); });
        _eventConnection = _port->getEventSignal().connect(
            [this](unsigned long event) { _eventSignal(static_cast<std::uint32_t>(event)); });
    }
    return true;
}

void KnxPortHolder::releasePort()
{
    Lock lock(_mutex);
    if (!_port || (_releaseGuard && !_releaseGuard()))
        return;
    // The port is closed before the connections are cut, so signals raised during the close can
    // still be repeated.
    _port->close();
    _packetConnection.disconnect();
    _eventConnection.disconnect();
    _port.reset();
}

connector::Connector::Ptr KnxPortHolder::getPort()
{
    Lock lock(_mutex);
    return _port;
}

KnxPortHolder::PortDescriptions& KnxPortHolder::getPortDescriptions(std::size_t list)
{
    if (list >= _portDescriptions.size())
        throw Poco::InvalidArgumentException(fmt::format("No port-description list {}", list));
    return _portDescriptions[list];
}

void KnxPortHolder::setReleaseGuard(ReleaseGuard guard)
{
    Lock lock(_mutex);
    _releaseGuard = std::move(guard);
}

}  // namespace vormek::access
