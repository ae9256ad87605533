// A request whose TUNNELLING_REQUEST the server refuses with an error status in its acknowledge.
// A refusal of the only sending: the telegram never reached the bus, so the request counts as not
// sent and fails as the interface's refusal, carrying the server's status; a write is not told as
// one that may have reached the device, connection-less or on a connection. Whatever the status,
// one with a class of its own or not, also 0x27 (the server cannot reach its KNX subnet), which
// leaves the tunnel standing; every other status ends it. When only a repetition is refused (the
// acknowledge of the first sending was lost), that first sending may have been carried on: the
// request counts as sent and fails as the refused repetition (a write: its outcome is unknown). The
// refusal is the port's last error, and stays it through the sends that fail after it.
#include "access/core/Exception.h"
#include "access/core/AccessPacket.h"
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
#include <typeinfo>

namespace talvo::test::knxnetip {
namespace {

namespace access = vormek::access;
namespace services = vormek::services;

constexpr unsigned short Device = 0x1101;
constexpr unsigned short TunnellingRequest = 0x0420;
// L_Data.req, group write 0/0/9 := 1.
const std::vector<unsigned char> GroupWrite = hexBytes("11 00 BC E0 00 00 00 09 01 00 81");

// How the server refuses, and what the port makes of it.
struct Refusal
{
    const char* name;
    unsigned char status;
    // The code and the display text of the status exception, the port's failure.
    int statusCode;
    const char* statusText;
    // The refusal leaves the tunnel standing.
    bool tunnelStays;
};

// E_KNX_CONNECTION: the server cannot reach its KNX subnet; the tunnel stands. E_TUNNELLING_LAYER,
// E_DATA_CONNECTION and a status without a class of its own, whose text names its value, end it.
const Refusal Refusals[] = {
    {"0x27", 0x27, access::KnxConnectionException().code(), "No connection to the KNX bus", true},
    {"0x29", 0x29, access::TunnelingLayerException().code(),
     "The device does not support the requested tunneling layer", false},
    {"0x26", 0x26, access::DataConnectionException().code(),
     "The device detects an error concerning the data connection with the specified ID", false},
    {"0x2A, a status of no class", 0x2A, 0x2A, "KNXnet/IP exception: Unknown KNXnet/IP status code 0x2A", false},
    {"0xFF, a status unknown", 0xFF, 0xFF, "KNXnet/IP exception: Unknown KNXnet/IP status code 0xFF", false},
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

// The status exception of the refusal.
void expectStatus(const Poco::Exception* status, const Refusal& refusal)
{
    ASSERT_NE(status, nullptr);
    EXPECT_NE(dynamic_cast<const access::KnxNetIpException*>(status), nullptr) << status->displayText();
    EXPECT_EQ(dynamic_cast<const access::RefusedRepetitionException*>(status), nullptr) << status->displayText();
    EXPECT_EQ(status->code(), refusal.statusCode);
    EXPECT_EQ(status->displayText(), refusal.statusText);
}

// The interface's refusal of the only sending: nothing was sent.
void expectRefusedRequest(const Poco::Exception& e, const Refusal& refusal)
{
    EXPECT_EQ(typeid(e), typeid(services::RefusedRequestException)) << e.className() << ": " << e.displayText();
    EXPECT_EQ(e.code(), 0x2012);
    EXPECT_EQ(e.displayText(), std::string("The interface refused the request, nothing was sent: ") + refusal.statusText);
    expectStatus(e.nested(), refusal);
}

// The interface's refusal of a repetition: carries the port's refused repetition around the status.
void expectRefusedRepetition(const Poco::Exception& e, const Refusal& refusal)
{
    EXPECT_EQ(typeid(e), typeid(services::RefusedRepetitionException)) << e.className() << ": " << e.displayText();
    EXPECT_EQ(e.code(), 0x2013);
    EXPECT_NE(e.displayText().find("The interface refused the repetition of the request"), std::string::npos)
        << e.displayText();
    EXPECT_NE(e.displayText().find(refusal.statusText), std::string::npos) << e.displayText();
    const Poco::Exception* portFailure = e.nested();
    ASSERT_NE(portFailure, nullptr);
    EXPECT_EQ(typeid(*portFailure), typeid(access::RefusedRepetitionException)) << portFailure->displayText();
    expectStatus(portFailure->nested(), refusal);
}

// A send on the port after the refusal: on a tunnel that it ended, the send fails as the port not
// open, naming the refusal; either way the refusal stays the port's last error.
void expectRefusalStays(access::TunnelingPort& port, const Refusal& refusal, int refusalCode)
{
    if (!refusal.tunnelStays) {
        try {
            port.send(std::make_shared<access::KnxPacket>(GroupWrite));
            ADD_FAILURE() << "sent";
        } catch (const access::PortOpenException& e) {
            ASSERT_NE(e.nested(), nullptr);
            EXPECT_EQ(e.nested()->code(), refusalCode);
        }
    }
    EXPECT_EQ(lastErrorCode(port), refusalCode);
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
            } catch (const Poco::Exception& e) {
                expectRefusedRequest(e, refusal);
            }
            EXPECT_EQ(lastErrorCode(*port), refusal.statusCode);
            EXPECT_EQ(port->isOpen(), refusal.tunnelStays);
            // The write itself reached the server, which refused it, and it was not sent again.
            const auto telegrams = server.telegrams(TunnellingRequest);
            ASSERT_GT(telegrams.size(), c.accepted);
            EXPECT_EQ(std::count(telegrams.begin(), telegrams.end(), telegrams[c.accepted]), 1);
            expectRefusalStays(*port, refusal, refusal.statusCode);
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
            } catch (const Poco::Exception& e) {
                if (firstAcknowledgeLost)
                    expectRefusedRepetition(e, refusal);
                else
                    expectRefusedRequest(e, refusal);
            }
            EXPECT_EQ(handedOver, firstAcknowledgeLost);
            const int portError = firstAcknowledgeLost ? access::RefusedRepetitionException().code() : refusal.statusCode;
            EXPECT_EQ(lastErrorCode(*port), portError);
            EXPECT_EQ(port->isOpen(), refusal.tunnelStays);
            EXPECT_EQ(server.telegrams(TunnellingRequest).size(), firstAcknowledgeLost ? 2u : 1u);
            expectRefusalStays(*port, refusal, portError);
        }
    }
}

// A write whose first sending went unacknowledged and whose repetition the server refused may
// have reached the device: its outcome is unknown, and the refused repetition is why.
TEST(RefusedTunnellingRequest, AWriteWhoseRepetitionWasRefusedMayHaveBeenWritten)
{
    for (const Refusal& refusal : Refusals) {
        SCOPED_TRACE(refusal.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        const auto port = openPortWithShortAckWait(server);
        services::ServicePortManager manager(port, true);
        server.setDataAckStatus(refusal.status);
        server.dropIncoming(TunnellingRequest, 1);
        try {
            services::PropertyValueWrite(manager.getServicePort()).call(Device, 0, 61, 1, 1, hexBytes("AA"), true);
            ADD_FAILURE() << "written";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(typeid(e), typeid(services::WriteOutcomeUnknownException)) << e.className() << ": "
                                                                                 << e.displayText();
            EXPECT_EQ(e.code(), 0x2011);
            EXPECT_NE(e.displayText().find(refusal.statusText), std::string::npos) << e.displayText();
            ASSERT_NE(e.nested(), nullptr);
            expectRefusedRepetition(*e.nested(), refusal);
        }
        EXPECT_EQ(port->isOpen(), refusal.tunnelStays);
        EXPECT_EQ(server.telegrams(TunnellingRequest).size(), 2u);
        expectRefusalStays(*port, refusal, access::RefusedRepetitionException().code());
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
