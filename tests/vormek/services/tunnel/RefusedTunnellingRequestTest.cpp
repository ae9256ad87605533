// A write whose TUNNELLING_REQUEST the server refuses with an error status in its acknowledge:
// the telegram never reached the bus, so the write is not told as one that may have reached the
// device, connection-less or on a connection.
#include "services/KeyWrite.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test::knxnetip {
namespace {

namespace services = vormek::services;

constexpr unsigned short Device = 0x1101;
// E_TUNNELLING_LAYER: the server does not carry the request.
constexpr unsigned char RefusingStatus = 0x29;

TEST(RefusedTunnellingRequest, AWriteTheServerRefusedIsNotToldAsPossiblyWritten)
{
    struct Case
    {
        const char* name;
        std::function<void(const services::ServicePort::Ptr&)> write;
        // The data requests the server takes before it refuses (a connection's T_Connect).
        unsigned int accepted;
    };
    const Case cases[] = {
        {"connection-less property write",
         [](const services::ServicePort::Ptr& port) {
             services::PropertyValueWrite(port).call(Device, 0, 61, 1, 1, hexBytes("AA"), true);
         },
         0},
        {"key write on a connection",
         [](const services::ServicePort::Ptr& port) {
             services::KeyWrite write(port);
             write.setConnectionOriented(true);
             write.call(Device, 1, 0x01020304);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        const auto port = tunnelingPortTo(server);
        port->open();
        services::ServicePortManager manager(port, true);
        server.setDataAckStatusAfter(c.accepted, RefusingStatus);
        try {
            c.write(manager.getServicePort());
            ADD_FAILURE() << "written";
        } catch (const services::ServicesException& e) {
            EXPECT_EQ(dynamic_cast<const services::WriteOutcomeUnknownException*>(&e), nullptr) << e.displayText();
            EXPECT_EQ(dynamic_cast<const services::CancelledAfterWriteException*>(&e), nullptr) << e.displayText();
        }
        // The write itself reached the server, which refused it.
        EXPECT_EQ(server.telegrams(0x0420).size(), c.accepted + 1);
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
