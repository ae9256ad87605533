/*
 * Glues a KNX port to a ScriptedInterface. Each telegram the port sends is converted from cEMI
 * when the interface speaks another protocol, handed to the interface, and followed by the wait
 * for its confirmation. Each KNX report of the interface comes back converted to cEMI. The
 * protocol hooks read and write the interface's own settings, and opening or closing the port
 * opens or closes the interface first.
 */
#include "ScriptedPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"

namespace talvo::test {

ScriptedPort::ScriptedPort(ScriptedInterface& interface)
    : _interface(interface)
{
    _rxConnection =
        _interface.getRxPacketSignal().connect([this](vormek::connector::PacketPtr packet) { onInterfaceRx(packet); });
}

ScriptedPort::~ScriptedPort()
{
    // Disconnected before the closes, so no further report of the interface is routed into a port
    // that is being destroyed.
    _rxConnection.disconnect();
    try {
        close();
        // Closing the interface also waits for a report it is delivering to this port.
        _interface.close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
}

void ScriptedPort::openImpl()
{
    _interface.open();
    KnxPort::openImpl();
}

void ScriptedPort::closeImpl()
{
    _interface.close();
    KnxPort::closeImpl();
}

void ScriptedPort::txImpl(vormek::connector::PacketPtr packet)
{
    const vormek::connector::PacketPtr wire = speaksCEmi() ? packet : convertFromEmiC(packet);
    if (!wire)
        setLastError(vormek::access::InvalidTelegramException("the telegram does not convert"));
    // The receive queue is in place before the send, so an answer reported while the send runs can
    // still be seen by the wait that follows.
    vormek::connector::ScopedQueueConnectorRxQueue queue(*this);
    _interface.send(wire);
    waitConfirm(queue, packet);
}

void ScriptedPort::onInterfaceRx(const vormek::connector::PacketPtr& packet)
{
    // Only KNX packets are converted when the interface does not speak cEMI; one that fails to
    // convert is dropped, while transport packets and cEMI traffic pass unchanged.
    if (vormek::access::toKnxPacket(packet, false) && !speaksCEmi()) {
        if (const vormek::connector::PacketPtr converted = convertToEmiC(packet))
            notifyRx(converted);
    } else {
        notifyRx(packet);
    }
}

bool ScriptedPort::speaksCEmi() const
{
    return _interface.getProtocol() == vormek::access::ProtocolCEmi;
}

unsigned int ScriptedPort::readSupportedProtocolsImpl()
{
    return _interface.getSupportedProtocols();
}

void ScriptedPort::writeProtocolImpl(unsigned int protocol)
{
    _interface.writeProtocol(protocol);
}

unsigned int ScriptedPort::readProtocolImpl()
{
    return _interface.getProtocol();
}

unsigned int ScriptedPort::readSupportedLayersImpl()
{
    return _interface.getSupportedLayers();
}

}  // namespace talvo::test
