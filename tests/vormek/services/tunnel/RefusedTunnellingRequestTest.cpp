// A request whose TUNNELLING_REQUEST the server refuses with an error status in its acknowledge:
// the telegram never reached the bus, so the request counts as not sent, and a write is not told
// as one that may have reached the device, connection-less or on a connection; whatever the
// status, also 0x27 (the server cannot reach its KNX subnet), which leaves the tunnel standing.
// When only a repetition is refused (the acknowledge of the first sending was lost), that first
// sending may have been carried on: the request counts as sent.
#include "access/core/Exception.h"
#include "connector/ConnectorKeys.h"
#include "services/KeyWrite.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"
#include "support/HexBytes.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace talvo::test::knxnetip {
namespace {

namespace access = vormek::access;
namespace services = vormek::services;

constexpr unsigned short Device = 0x1101;
constexpr unsigned short TunnellingRequest = 0x0420;
// L_Data.req, group write 0/0/9 := 1.
const std::vector<unsigned char> GroupWrite = hexBytes("11 00 BC E0 00 00 00 09 01 00 81");

// How the server refuses, and what the port and the services make of it.
struct Refusal
{
    const char* name;
    unsigned char status;
    // The port's failure, its last error.
    int portError;
    // The refusal leaves the tunnel standing.
    bool tunnelStays;
    // The failure of the service, and a text it shows.
    int serviceCode;
    const char* serviceText;
};

// E_KNX_CONNECTION: the server cannot reach its KNX subnet; the tunnel stands, and the service
// fails with the port's refusal. E_TUNNELLING_LAYER: the refusal ends the tunnel, and the service
// fails with the closed port.
const Refusal Refusals[] = {
    {"0x27", 0x27, access::KnxConnectionException().code(), true, services::ServicesException().code(),
     "No connection to the KNX bus"},
    {"0x29", 0x29, access::TunnelingLayerException().code(), false, services::DisconnectedException().code(),
     "Port closed"},
};

int lastErrorCode(const access::TunnelingPort& port)
{
    return port.getProperty(vormek::connector::keys::LastErrorCode).convert<int>();
}

// A port to the server whose data requests are repeated after 200 ms without their acknowledge.
std::shared_ptr<access::TunnelingPort> openPortWithShortAckWait(const KnxNetIpTestServer& server)
{
    const auto port = tunnelingPortTo(server);
    access::KnxNetIpTimings timings = tunnelTimings();
    timings.dataAckMs = 200;
    port->setConnectionTimings(timings);
    port->open();
    return port;
}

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
    for (const Refusal& refusal : Refusals) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", status " + refusal.name);
            KnxNetIpTestServer server;
            playTunnellingServer(server);
            const auto port = tunnelingPortTo(server);
            port->open();
            services::ServicePortManager manager(port, true);
            server.setDataAckStatusAfter(c.accepted, refusal.status);
            try {
                c.write(manager.getServicePort());
                ADD_FAILURE() << "written";
            } catch (const services::ServicesException& e) {
                EXPECT_EQ(e.code(), refusal.serviceCode) << e.displayText();
                EXPECT_NE(e.displayText().find(refusal.serviceText), std::string::npos) << e.displayText();
                EXPECT_EQ(dynamic_cast<const services::WriteOutcomeUnknownException*>(&e), nullptr) << e.displayText();
                EXPECT_EQ(dynamic_cast<const services::CancelledAfterWriteException*>(&e), nullptr) << e.displayText();
            }
            EXPECT_EQ(lastErrorCode(*port), refusal.portError);
            EXPECT_EQ(port->isOpen(), refusal.tunnelStays);
            // The write itself reached the server, which refused it, and it was not sent again.
            const auto telegrams = server.telegrams(TunnellingRequest);
            ASSERT_GT(telegrams.size(), c.accepted);
            EXPECT_EQ(std::count(telegrams.begin(), telegrams.end(), telegrams[c.accepted]), 1);
        }
    }
}

// The request's hand-over as the kernel and the services see it: not handed over when the server
// refused the only sending, handed over (it may have reached the bus) when the first sending's
// acknowledge was lost and the repetition was refused. Either way the request fails at once with
// the refusal.
TEST(RefusedTunnellingRequest, ARefusalCountsAsNotSentUnlessARepetitionWasRefused)
{
    for (const Refusal& refusal : Refusals) {
        for (const bool firstAcknowledgeLost : {false, true}) {
            SCOPED_TRACE(std::string("status ") + refusal.name
                         + (firstAcknowledgeLost ? ", repetition refused" : ", only sending refused"));
            KnxNetIpTestServer server;
            playTunnellingServer(server);
            const auto port = openPortWithShortAckWait(server);
            services::ServicePortManager manager(port, true);
            server.setDataAckStatus(refusal.status);
            if (firstAcknowledgeLost)
                server.dropIncoming(TunnellingRequest, 1);
            bool handedOver = !firstAcknowledgeLost;
            try {
                manager.getServicePort()->send(GroupWrite, services::ConfirmTimeoutMs, &handedOver);
                ADD_FAILURE() << "sent";
            } catch (const services::ServicesException& e) {
                EXPECT_EQ(e.code(), refusal.serviceCode) << e.displayText();
                EXPECT_NE(e.displayText().find(refusal.serviceText), std::string::npos) << e.displayText();
            }
            EXPECT_EQ(handedOver, firstAcknowledgeLost);
            const int portError = firstAcknowledgeLost ? access::RefusedRepetitionException().code() : refusal.portError;
            EXPECT_EQ(lastErrorCode(*port), portError);
            EXPECT_EQ(port->isOpen(), refusal.tunnelStays);
            EXPECT_EQ(server.telegrams(TunnellingRequest).size(), firstAcknowledgeLost ? 2u : 1u);
        }
    }
}

// A write whose first sending went unacknowledged and whose repetition the server refused may
// have reached the device.
TEST(RefusedTunnellingRequest, AWriteWhoseRepetitionWasRefusedMayHaveBeenWritten)
{
    // The tunnel ends on 0x29; on 0x27 (the server's KNX connection is down) it stays.
    for (const unsigned char status : {0x29, 0x27}) {
        SCOPED_TRACE(static_cast<int>(status));
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        const auto port = openPortWithShortAckWait(server);
        services::ServicePortManager manager(port, true);
        server.setDataAckStatus(status);
        server.dropIncoming(TunnellingRequest, 1);
        try {
            services::PropertyValueWrite(manager.getServicePort()).call(Device, 0, 61, 1, 1, hexBytes("AA"), true);
            ADD_FAILURE() << "written";
        } catch (const services::WriteOutcomeUnknownException& e) {
            EXPECT_EQ(e.code(), 0x2011);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.className() << ": " << e.displayText();
        }
        EXPECT_EQ(lastErrorCode(*port), access::RefusedRepetitionException().code());
        EXPECT_EQ(server.telegrams(TunnellingRequest).size(), 2u);
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
