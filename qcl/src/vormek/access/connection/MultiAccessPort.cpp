#include "vormek/access/connection/MultiAccessPort.h"

#include "core/ObjectThreadCall.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>

#include <QMetaMethod>

namespace qcl {

MultiAccessPort::MultiAccessPort(QObject* parent) : QObject(parent), _gate(std::make_shared<Gate>())
{
    registerPortMetaTypes();
    _gate->owner = this;
}

MultiAccessPort::~MultiAccessPort()
{
    for (auto& [portId, subscription] : _subscriptions)
        subscription.disconnect();
    std::lock_guard<std::mutex> lock(_gate->mutex);
    _gate->owner = nullptr;
}

void MultiAccessPort::setPacketCallback(PacketCallback callback)
{
    std::lock_guard<std::mutex> lock(_gate->mutex);
    _packetCallback = std::move(callback);
}

ConnectorPtr MultiAccessPort::openPort(bool throwIfNone)
{
    for (const auto& [portId, port] : _ports)
        if (isPortOpen(port))
            return port;
    if (throwIfNone)
        throw Poco::Exception("Unable to find an open access port");
    return {};
}

bool MultiAccessPort::hasOpenPort()
{
    return openPort(false) != nullptr;
}

void MultiAccessPort::addAccessPort(int portId)
{
    try
    {
        ConnectorPtr port = MultiAccessPortManager::instance()->getPort(portId, true);
        _ports[portId] = port;
        disconnect(portId);
        std::shared_ptr<Gate> gate = _gate;
        std::weak_ptr<vormek::connector::Connector> source = port;
        // The holder's own handler on this signal, connected when it took the port and so called
        // first, has already written the port's id into the packet as "port.id". The packet names
        // the port as its interface: received or sent, it may come stamped by a connector inside
        // the port (a KNXnet/IP connection, a transport) or by the port as it stood when it sent.
        _subscriptions[portId] = port->getPacketSignal().connect([gate, source](PacketPtr packet, int direction) {
            if (const auto port = source.lock(); port && packet)
                packet->setConnectorDescription(port->getDescription());
            std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->owner)
                gate->owner->onPacket(std::move(packet), direction);
        });
    }
    catch (const std::exception&)
    {
        emit error(QStringLiteral("Invalid Access Port Index"));
    }
}

void MultiAccessPort::removeAccessPort(int portId)
{
    disconnect(portId);
    try
    {
        if (!_ports.erase(portId))
            throw Poco::Exception("Unable to find access port");
    }
    catch (const Poco::Exception& e)
    {
        emit error(QString::fromStdString(e.displayText()));
    }
}

void MultiAccessPort::clearAccessPorts()
{
    for (auto& [portId, subscription] : _subscriptions)
        subscription.disconnect();
    _subscriptions.clear();
    _ports.clear();
}

void MultiAccessPort::onPacket(PacketPtr packet, int direction)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MultiAccessPort::packetIndication);
    if (_packetCallback)
        _packetCallback(std::move(packet), direction);
    else if (isSignalConnected(signal))
        callOnObjectThread(*this, [this, packet = std::move(packet), direction] {
            emit packetIndication(packet, direction);
        });
}

void MultiAccessPort::disconnect(int portId)
{
    auto subscription = _subscriptions.find(portId);
    if (subscription == _subscriptions.end())
        return;
    subscription->second.disconnect();
    _subscriptions.erase(subscription);
}

}  // namespace qcl
