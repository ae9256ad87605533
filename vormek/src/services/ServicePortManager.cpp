/*
 * Builds the kernel for one KNX port, hands out the service port on it, and undoes the build. The
 * constructor checks the connector, switches the interface's local transport layer on when the
 * target is the interface itself, then initialises and starts the kernel manager and makes the
 * port. tearDown reverses these steps. It runs from the destructor and from a constructor that
 * failed partway.
 */
#include "services/ServicePortManager.h"

#include "access/core/Exception.h"
#include "stack/core/KnxStack.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.services.ServicePortManager");
    return instance;
}

}  // namespace

ServicePortManager::ServicePortManager(const connector::Connector::Ptr& port, bool remote)
    : _remote(remote)
    , _kernelManager(std::make_shared<kernel::KernelManager>())
    , _knxPort(std::dynamic_pointer_cast<access::KnxPort>(port))
{
    if (!_knxPort)
        throw access::UnsupportedPortTypeException("A KNX port is required");
    if (!_remote)
        _knxPort->setTransportLayerLocal(true);
    // The port check stays outside this try because tearDown dereferences _knxPort; a connector
    // that is not a KNX port must not reach it.
    try {
        _kernelManager->init(_knxPort, _remote);
        _kernelManager->start();
        _servicePort = std::make_shared<ServicePort>(_kernelManager, _knxPort);
    } catch (...) {
        tearDown();
        throw;
    }
}

ServicePortManager::~ServicePortManager()
{
    tearDown();
}

ServicePort::Ptr ServicePortManager::getServicePort() const
{
    return _servicePort;
}

void ServicePortManager::tearDown()
{
    if (!_remote) {
        try {
            _knxPort->setTransportLayerLocal(false);
        } catch (const Poco::Exception& e) {
            // The failure is logged, not thrown, so the kernel still stops and the destructor does
            // not throw.
            if (logger().error())
                logger().error(fmt::format("Could not switch the local transport layer off: {}", e.displayText()));
        }
    }
    _kernelManager->stop();
    if (!_remote)
        _knxPort->getKnxStack()->setLocalTransportLayer(false);
    // A service still holding the service port finds the kernel manager gone from now on; a call
    // that runs at this moment keeps it until the call returns.
    _servicePort.reset();
    _kernelManager.reset();
}

}  // namespace vormek::services
