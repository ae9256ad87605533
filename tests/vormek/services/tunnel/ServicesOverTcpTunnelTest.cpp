// A service on a tunnelling port over TCP whose server ends the tunnel's stream while the service's
// request waits for its confirmation.
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "services/IndividualAddressProgModeReadSingle.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "support/PortProbes.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

namespace talvo::test::knxnetip {
namespace {

namespace keys = vormek::access::keys;
namespace services = vormek::services;

// The request ends with the tunnel, as "Port closed", instead of after the port's confirmation
// time-out (far longer here than the test may take): the port failed the send because it closed,
// not because no confirmation came in time.
TEST(ServicesOverTcpTunnel, RequestAwaitingItsConfirmationEndsWithTheTunnel)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = tunnelingPortTo(server);
    port->setProperty(keys::TunnelingTransportProtocol, 2u);
    port->setProperty(keys::LDataConfirmTimeout, 20000u);
    port->open();
    ASSERT_TRUE(server.hasStream());
    ConnectorProbe probe(*port);
    services::ServicePortManager manager(port, true);

    server.closeStreamOnReceiving(0x0420);
    services::IndividualAddressProgModeReadSingle read(manager.getServicePort());
    EXPECT_THROW(read.call(500), services::DisconnectedException);

    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->getProperty(vormek::connector::keys::LastErrorCode).convert<int>(),
              vormek::access::PortClosedException().code());
    EXPECT_EQ(probe.countEvent(vormek::access::KnxPort::ConfirmTimeoutEvent), 0);
}

}  // namespace
}  // namespace talvo::test::knxnetip
