// ServicePortManager: builds the protocol kernel on one open KNX port and hands out the service
// port on which the services of one device procedure run. With `remote` the target is a device on
// the bus, reached through the kernel's own connection-oriented transport layer; without, the
// target is the interface device itself, reached through the interface's cEMI local transport
// layer, which the manager switches on for its lifetime and off again when it goes.
//
// Create it on an open port, pass getServicePort() to every service, destroy it before the port
// is closed. A service that outlives the manager gets ServicePortNotSetException "Service port
// manager destroyed" from its next send or wait.
#pragma once

#include "connector/Connector.h"
#include "services/ServicePort.h"

#include <memory>

namespace vormek::services {

class ServicePortManager
{
public:
    // access::UnsupportedPortTypeException "A KNX port is required" (0x1003) when the connector is
    // no KNX port; without `remote`, the port's exception when the interface has no cEMI local
    // transport layer; what the kernel throws.
    ServicePortManager(const connector::Connector::Ptr& port, bool remote);
    ~ServicePortManager();

    ServicePortManager(const ServicePortManager&) = delete;
    ServicePortManager& operator=(const ServicePortManager&) = delete;

    ServicePort::Ptr getServicePort() const;
    bool isRemote() const { return _remote; }
    kernel::KernelManager& getKernelManager() const { return *_kernelManager; }

private:
    // Switches the interface's layer back, stops the kernel and lets go of it.
    void tearDown();

    bool _remote;
    std::shared_ptr<kernel::KernelManager> _kernelManager;
    access::KnxPort::Ptr _knxPort;
    ServicePort::Ptr _servicePort;
};

}  // namespace vormek::services
