// Requests through the services after the tunnel ended by itself (its stream corrupt or closed by
// the server, the server's DISCONNECT_REQUEST, a heartbeat that gave up), over UDP and TCP.
#include "access/core/Exception.h"
#include "connector/Connector.h"
#include "connector/ConnectorKeys.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"
#include "support/PortProbes.h"
#include "support/knxnetip/TunnelEnds.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace talvo::test::knxnetip {
namespace {

namespace services = vormek::services;

constexpr unsigned short Device = 0x1101;
constexpr unsigned short TunnellingRequest = 0x0420;

// How often the text says the words, in either case.
std::size_t timesSaid(std::string text, const std::string& words)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t times = 0;
    for (auto at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size()))
        ++times;
    return times;
}

// Each fails at once as the port closed, carrying what ended the tunnel (which stays the port's
// last error), its text saying once that the port closed and then why; a write among them is not
// told as one that may have reached the device, and nothing goes to the server.
TEST(ServicesAfterTheTunnelsEnd, RequestsFailAsThePortClosedCarryingTheEnd)
{
    using Request = std::function<void(const services::ServicePort::Ptr&)>;
    const std::vector<std::pair<const char*, Request>> requests{
        {"property read", [](const services::ServicePort::Ptr& p) { services::PropertyValueRead(p).call(Device, 0, 61, 1, 1); }},
        {"property write",
         [](const services::ServicePort::Ptr& p) {
             services::PropertyValueWrite(p).call(Device, 0, 61, 1, 1, hexBytes("AA"), true);
         }},
    };
    for (const TunnelEnd& ending : tunnelEnds()) {
        SCOPED_TRACE(ending.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        const auto port = tunnelingPortFor(server, ending);
        port->open();
        ASSERT_TRUE(port->isOpen());
        ConnectorProbe probe(*port);
        services::ServicePortManager manager(port, true);

        ending.end(server);
        ASSERT_TRUE(probe.waitForEvent(vormek::connector::ClosedEvent));
        const std::size_t telegrams = server.telegrams(TunnellingRequest).size();
        for (const auto& [name, request] : requests) {
            try {
                request(manager.getServicePort());
                ADD_FAILURE() << name << " done";
            } catch (const services::ServicesException& e) {
                EXPECT_EQ(typeid(e), typeid(services::DisconnectedException)) << name << ": " << e.displayText();
                EXPECT_EQ(e.code(), 0x2010) << name;
                // The text the program shows: the close, said once, then why.
                const std::string told = e.displayText();
                EXPECT_EQ(told.rfind("Connection Disconnected: Port closed: " + ending.faultText, 0), 0u) << told;
                EXPECT_EQ(timesSaid(told, "port closed"), 1u) << told;
                ASSERT_NE(e.nested(), nullptr) << name;
                EXPECT_EQ(e.nested()->code(), ending.faultCode) << name;
                EXPECT_NE(e.nested()->displayText().find(ending.faultText), std::string::npos)
                    << e.nested()->displayText();
            }
        }
        EXPECT_EQ(port->getProperty(vormek::connector::keys::LastErrorCode).convert<int>(), ending.faultCode);
        EXPECT_EQ(server.telegrams(TunnellingRequest).size(), telegrams);
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
