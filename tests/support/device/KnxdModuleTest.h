// KnxdModuleTest: the fixture of tests that reach a simulated module through a knxd of the test's
// own. The module is a tunnel client of the server (it takes its tunnel's individual address), and
// the client's tunnelling port to the same server carries the service port manager of a remote
// device procedure. A test prepares the module in prepare(), before it is attached. Tests skip
// where knxd cannot run (outside the test network namespace).
#pragma once

#include "access/ip/tunneling/TunnelingPort.h"
#include "services/ServicePortManager.h"
#include "support/Knxd.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace talvo::test {

class KnxdModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
        prepare();
        attachment = std::make_unique<KnxdModule>(module, knxd->address(), knxd->port());
        port = openTunnel(knxd->address(), knxd->port());
        manager = std::make_unique<vormek::services::ServicePortManager>(port, true);
    }

    void TearDown() override
    {
        manager.reset();
        if (port)
            port->close();
        attachment.reset();
    }

    // Sets the module up before it is attached.
    virtual void prepare() {}

    std::unique_ptr<Knxd> knxd;
    SimulatedModule module{0x1105};
    std::unique_ptr<KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port;
    std::unique_ptr<vormek::services::ServicePortManager> manager;
};

}  // namespace talvo::test
