/*
 * Attaches a SimulatedModule to a KNXnet/IP server as a tunnel client of its own. The constructor
 * opens the tunnel, gives the module the tunnel's individual address, routes the port's received
 * packets into the module, and points the module's transmit and detach callbacks back at this
 * object. Incoming indications reach the module unchanged, while outgoing telegrams have their
 * first byte rewritten to the request code. Send failures are logged and counted under the mutex
 * rather than thrown.
 */
#include "KnxdModule.h"

#include "SimulatedModule.h"

#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace talvo::test {

namespace {

// Message codes in the first telegram byte: outgoing telegrams are stamped with this one, and only
// telegrams carrying the next one are handed to the module.
constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataInd = 0x29;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("talvo.test.KnxdModule");
    return instance;
}

}  // namespace

std::shared_ptr<vormek::access::TunnelingPort> openTunnel(const std::string& address, unsigned short port,
                                                          const std::string& localInterface)
{
    auto tunnel = std::make_shared<vormek::access::TunnelingPort>();
    tunnel->setIpAddress(address);
    tunnel->setServerPort(port);
    // With no local interface given, the server's own address is used as the network interface.
    tunnel->setProperty(vormek::access::keys::NetworkInterface, localInterface.empty() ? address : localInterface);
    tunnel->open();
    return tunnel;
}

KnxdModule::KnxdModule(SimulatedModule& module, const std::string& address, unsigned short port,
                       const std::string& localInterface)
    : _port(openTunnel(address, port, localInterface))
    , _module(module)
{
    // The address is set on the module before the receive connection exists, so the module answers
    // under the tunnel's address from its first telegram on.
    _address = _port->getTunnelIndividualAddress();
    module.setIndividualAddress(_address);

    // Only non-empty telegrams whose first byte is the indication code reach the module; every
    // other packet from the port is dropped.
    _rxConnection = _port->getRxPacketSignal().connect([this](const vormek::connector::PacketPtr& packet) {
        const auto telegram = vormek::access::toKnxPacket(packet, false);
        if (telegram && !telegram->getBuffer().empty() && telegram->getBuffer()[0] == LDataInd)
            _module.receive(telegram->getBuffer());
    });
    // Both callbacks capture this, so they rely on detach() having run before the object goes
    // away, which the destructor does first.
    module.setTransmit([this](const Bytes& telegram) { transmit(telegram); });
    module.setDetach([this] { detach(); });
}

KnxdModule::~KnxdModule()
{
    // Detaching first disconnects the receive signal, so no packet reaches the module while the
    // port closes; close errors are only logged because the destructor must not throw.
    detach();
    try {
        _port->close();
    } catch (const Poco::Exception& e) {
        logger().warning("closing the module's tunnel failed: %s", e.displayText());
    }
}

unsigned int KnxdModule::failedTransmissions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failedTransmissions;
}

void KnxdModule::transmit(const Bytes& telegram)
{
    if (telegram.empty())
        return;
    // Working on a copy keeps the module's buffer intact; only the message code byte is replaced.
    Bytes request = telegram;
    request[0] = LDataReq;
    try {
        // Returns once the server confirmed the telegram.
        _port->send(std::make_shared<vormek::access::KnxPacket>(request));
    } catch (const Poco::Exception& e) {
        logger().warning("the module's telegram did not reach the server: %s", e.displayText());
        std::lock_guard<std::mutex> lock(_mutex);
        // The count is guarded by the same mutex that failedTransmissions() takes, since the two
        // can be called from different threads.
        ++_failedTransmissions;
    }
}

void KnxdModule::detach()
{
    // Receiving stops before the module is told to detach, so nothing is delivered to a module
    // that has already let go.
    _rxConnection.disconnect();
    _module.detach();
}

}  // namespace talvo::test
