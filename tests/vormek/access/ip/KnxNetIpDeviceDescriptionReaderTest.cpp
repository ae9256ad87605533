/*
 * Tests the KNXnet/IP description reader against a scripted loopback UDP server. The server
 * records every request and answers each with the datagrams its per-test callback returns. The
 * helpers pick the service type and the named endpoint out of those recorded requests, run a fresh
 * reader, and turn an expected failure into its message. Together the tests fix how many requests
 * go out, when an extended request follows the first answer, and how many attempts are made. They
 * also check which faults cost one attempt and which errors end the read at once with their own
 * reason.
 */
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"

#include "support/PortProbes.h"
#include "support/knxnetip/KnxNetIpBytes.h"
#include "support/knxnetip/KnxNetIpTestServer.h"

#include <Poco/Exception.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <chrono>

using vormek::access::KnxNetIpDevice;
using vormek::access::KnxNetIpDeviceDescriptionReader;
using talvo::test::LogCapture;
using talvo::test::knxnetip::KnxNetIpTestServer;
namespace kip = talvo::test::ipbytes;
using Bytes = kip::Bytes;
using Families = KnxNetIpDevice::ServiceFamilies;

namespace {

const std::string ReaderLogger = "knx.access.KnxNetIpDeviceDescriptionReader";
// Lists of (family, version) pairs; the tests below answer the second with extended blocks.
const kip::Families CoreVersion1 = {{2, 1}, {3, 1}, {4, 1}, {5, 1}};
const kip::Families CoreVersion2 = {{2, 2}, {3, 2}, {4, 2}, {9, 1}};

unsigned short serviceType(const Bytes& datagram)
{
    // Bytes 2 and 3 of the header, high byte first: 0x02, 0x03 gives 0x0203, the value the
    // callbacks use to tell the first request from the extended one.
    return static_cast<unsigned short>(datagram.at(2) << 8 | datagram.at(3));
}

// The HPAI that a request names as the address to answer to.
Bytes requestEndpoint(const Bytes& request)
{
    // Bytes 6 to 13 of the request; the tests read the last two of them as the port, high byte
    // first.
    return Bytes(request.begin() + 6, request.begin() + 14);
}

KnxNetIpDevice readFrom(const KnxNetIpTestServer& server, unsigned int timeoutMs = 2000, bool natMode = false,
                        const std::string& interfaceAddress = "127.0.0.1")
{
    // Each call uses a fresh reader, so no state carries from one read to the next; the default is
    // 2 s per attempt, no NAT, on loopback.
    KnxNetIpDeviceDescriptionReader reader;
    reader.setResponseTimeout(timeoutMs);
    return reader.readDescription(interfaceAddress, "127.0.0.1", server.udpPort(), natMode);
}

std::string readFailure(const KnxNetIpTestServer& server, unsigned int timeoutMs)
{
    try {
        readFrom(server, timeoutMs);
    } catch (const Poco::Exception& e) {
        // The failures checked here carry error code 0, and only message() is returned, so tests
        // compare the text without the exception's name.
        EXPECT_EQ(e.code(), 0);
        return e.message();
    }
    // A read that succeeds yields this text, so a comparison with an expected failure fails
    // visibly.
    return "no exception";
}

}  // namespace

TEST(KnxNetIpDeviceDescriptionReader, CoreVersion1ServerIsAskedOnceAndFillsTheRecord)
{
    kip::DeviceInfo info;
    info.status = 0x01;
    info.name = "K\xFC" "che";  // Latin-1 on the wire
    // A maker block (manufacturer 0x7E5A) with one type-1 and one type-2 sub-block behind the standard blocks.
    const Bytes makerDib = {0x0C, 0xFE, 0x7E, 0x5A, 0x01, 0x04, 0x08, 0x01, 0x02, 0x04, 0x08, 0x02};
    KnxNetIpTestServer server([&](const Bytes&) { return std::vector<Bytes>{kip::descriptionResponse(info, CoreVersion1, makerDib)}; });

    const KnxNetIpDevice device = readFrom(server);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // A 6-byte header plus the 8-byte endpoint; a core version 1 answer gets no extended request.
    EXPECT_EQ(requests[0].size(), 14u);
    EXPECT_EQ(serviceType(requests[0]), 0x0203);
    // Without NAT the request names the reader's own bound address and port.
    const Bytes endpoint = requestEndpoint(requests[0]);
    EXPECT_EQ(Bytes(endpoint.begin(), endpoint.begin() + 6), (Bytes{0x08, 0x01, 127, 0, 0, 1}));
    // The port named is the one the reader's socket was bound to, never 0 outside NAT mode.
    EXPECT_NE(endpoint[6] << 8 | endpoint[7], 0);

    EXPECT_EQ(device.getIpAddress().toString(), "127.0.0.1");
    EXPECT_EQ(device.getInterfaceAddress().toString(), "127.0.0.1");
    EXPECT_EQ(device.getPort(), server.udpPort());
    EXPECT_EQ(device.getKnxMedium(), 0x02);
    EXPECT_TRUE(device.isProgrammingMode());
    EXPECT_EQ(device.getIndividualAddress(), 0x1101);
    EXPECT_EQ(device.getSerialNumber().toVector(), info.serialNumber);
    EXPECT_EQ(device.getMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(device.getMacAddress().toVector(), info.mac);
    // The Latin-1 byte of the wire name comes back as its two-byte UTF-8 form.
    EXPECT_EQ(device.getFriendlyName(), "K\xC3\xBC" "che");
    EXPECT_EQ(device.getServiceFamilies(), (Families{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    // The two maker sub-blocks end up in the two manufacturer family lists; the extended fields
    // below stay empty because no extended request was sent.
    EXPECT_EQ(device.getManufacturerFamilies1(), (Families{{8, 1}}));
    EXPECT_EQ(device.getManufacturerFamilies2(), (Families{{8, 2}}));
    EXPECT_TRUE(device.getSecuredServiceFamilies().empty());
    EXPECT_FALSE(device.getMediumStatus().has_value());
    EXPECT_FALSE(device.getDeviceDescriptorType0().has_value());
    EXPECT_TRUE(device.getTunnellingSlots().empty());
}

TEST(KnxNetIpDeviceDescriptionReader, CoreVersion2ServerIsAskedForTheExtendedBlocks)
{
    kip::DeviceInfo info;
    const Bytes extendedDibs = kip::concat({kip::deviceInfoDib(info), kip::familiesDib(0x02, CoreVersion2),
                                            kip::familiesDib(0x06, {{4, 1}}), kip::extendedDeviceInfoDib(0x01, 254, 0x091A),
                                            kip::tunnellingInfoDib(248, {{0x1105, 0x0005}, {0x1106, 0x0006}})});
    // Only the request with service type 0x0203 gets the description; any other request gets the
    // extended search answer.
    KnxNetIpTestServer server([&](const Bytes& request) {
        if (serviceType(request) == 0x0203)
            return std::vector<Bytes>{kip::descriptionResponse(info, CoreVersion2)};
        return std::vector<Bytes>{kip::extendedSearchResponse(extendedDibs)};
    });

    const KnxNetIpDevice device = readFrom(server);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Bytes& extended = requests[1];
    EXPECT_EQ(serviceType(extended), 0x020B);
    // 6 header bytes, 8 endpoint bytes and one 4-byte SRP make 18.
    ASSERT_EQ(extended.size(), 18u);
    // The socket is bound anew for the extended series: same address, a new port.
    EXPECT_EQ(Bytes(extended.begin() + 6, extended.begin() + 12), (Bytes{0x08, 0x01, 127, 0, 0, 1}));
    // One request-DIBs SRP for the secured families (6) and the tunnelling information (7).
    EXPECT_EQ(Bytes(extended.begin() + 14, extended.end()), (Bytes{0x04, 0x04, 0x06, 0x07}));

    // The families come back as listed, and the fields filled here come only from the extended
    // answer's blocks.
    EXPECT_EQ(device.getServiceFamilies(), (Families{{2, 2}, {3, 2}, {4, 2}, {9, 1}}));
    EXPECT_EQ(device.getSecuredServiceFamilies(), (Families{{4, 1}}));
    EXPECT_TRUE(device.isServiceFamilySecured(4));
    EXPECT_EQ(device.getMediumStatus(), std::optional<unsigned char>(0x01));
    EXPECT_EQ(device.getMaxLocalApduLength(), std::optional<unsigned short>(254));
    EXPECT_EQ(device.getDeviceDescriptorType0(), std::optional<unsigned short>(0x091A));
    EXPECT_EQ(device.getTunnellingMaxApduLength(), std::optional<unsigned short>(248));
    EXPECT_EQ(device.getTunnellingSlots(),
              (std::vector<KnxNetIpDevice::TunnellingSlotInfo>{{0x1105, 0x0005}, {0x1106, 0x0006}}));
}

// A server with 41 tunnels lists them in both answers, each longer than 300 bytes: both are read
// whole.
TEST(KnxNetIpDeviceDescriptionReader, LongAnswersOfAServerWithManyTunnelsAreReadWhole)
{
    kip::DeviceInfo info;
    const Bytes tunnels = kip::manyTunnelsDibs(41);
    const Bytes description = kip::descriptionResponse(info, CoreVersion2, tunnels);
    const Bytes extended = kip::extendedSearchResponse(
        kip::concat({kip::deviceInfoDib(info), kip::familiesDib(0x02, CoreVersion2), tunnels,
                     kip::extendedDeviceInfoDib(0x00, 254, 0x091A)}));
    ASSERT_GT(description.size(), 300u);
    ASSERT_GT(extended.size(), 300u);
    // Both answers go out whole, with no splitting by the server.
    KnxNetIpTestServer server([&](const Bytes& request) {
        return std::vector<Bytes>{serviceType(request) == 0x0203 ? description : extended};
    });

    const KnxNetIpDevice device = readFrom(server);

    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(device.getServiceFamilies(), (Families{{2, 2}, {3, 2}, {4, 2}, {9, 1}}));
    ASSERT_EQ(device.getTunnellingSlots().size(), 41u);
    // Checking the 41st slot and the block after the tunnels shows that the tail of each long
    // datagram was not cut off.
    EXPECT_EQ(device.getTunnellingSlots().back(), (KnxNetIpDevice::TunnellingSlotInfo{0x1129, 0x0005}));
    EXPECT_EQ(device.getDeviceDescriptorType0(), std::optional<unsigned short>(0x091A));
}

// A server that answers, but with answers that are refused, is told as that: the read ends with the
// last refusal, not as a time-out.
TEST(KnxNetIpDeviceDescriptionReader, RefusedAnswersAreToldAsTheirRefusalNotAsATimeout)
{
    Bytes malformedBody = kip::descriptionResponse({}, CoreVersion1);
    malformedBody[6] = 200;  // DEVICE_INFO length byte beyond the body
    struct Case
    {
        const char* name;
        Bytes answer;
        const char* failure;
    };
    // The server gives the same bad answer to every request, so all three attempts fail alike and
    // the last refusal is reported.
    const std::vector<Case> cases{
        {"invalid frame", {0x07, 0x10, 0x02, 0x04, 0x00, 0x06}, "Rcvd invalid KNXnet/IP frame"},
        {"malformed body", malformedBody, "Rcvd invalid KNXnet/IP response frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnxNetIpTestServer server([&](const Bytes&) { return std::vector<Bytes>{c.answer}; });
        const std::string failure = readFailure(server, 2000);
        // rfind at position 0 is a prefix test: the message must start with the expected refusal
        // text.
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
        EXPECT_EQ(server.requests().size(), 3u);
    }
}

TEST(KnxNetIpDeviceDescriptionReader, NatModeNamesTheInterfaceAndPortZero)
{
    KnxNetIpTestServer server(
        [](const Bytes&) { return std::vector<Bytes>{kip::descriptionResponse({}, CoreVersion1)}; });

    const KnxNetIpDevice device = readFrom(server, 2000, true, "0.0.0.0");

    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(requestEndpoint(server.requests()[0]), kip::hpai({0, 0, 0, 0}, 0));
    EXPECT_EQ(device.getFriendlyName(), "scripted");
}

TEST(KnxNetIpDeviceDescriptionReader, SilentServerFailsAfterThreeAttempts)
{
    LogCapture lines(ReaderLogger);
    KnxNetIpTestServer server([](const Bytes&) { return std::vector<Bytes>{}; });

    // 30 ms per attempt; three attempts yield three requests, and the message counts 2 retries,
    // meaning the attempts after the first.
    EXPECT_EQ(readFailure(server, 30),
              "No answer from device (Timeout KNXnet/IP description response frame; retries: 2)");

    EXPECT_EQ(server.requests().size(), 3u);
    // Each attempt logs its own number once: Retries 1, 2 and 3.
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_EQ(lines.count("readDescription, (Retries " + std::to_string(attempt) + ")"), 1);
}

TEST(KnxNetIpDeviceDescriptionReader, UnansweredExtendedRequestsFailEachDescriptionAttempt)
{
    LogCapture lines(ReaderLogger);
    KnxNetIpTestServer server([](const Bytes& request) {
        if (serviceType(request) == 0x0203)
            return std::vector<Bytes>{kip::descriptionResponse({}, CoreVersion2)};
        return std::vector<Bytes>{};
    });

    // Long enough for every description answer to arrive within its attempt, even on a busy machine.
    // The failure names what went unanswered: the extended search, not the description.
    EXPECT_EQ(readFailure(server, 250),
              "No answer from device (Timeout KNXnet/IP extended description response frame; retries: 2)");

    int descriptions = 0;
    int extended = 0;
    for (const Bytes& request : server.requests())
        (serviceType(request) == 0x0203 ? descriptions : extended) += 1;
    EXPECT_EQ(descriptions, 3);
    EXPECT_EQ(extended, 9);
    // Every description attempt reaches the third extended retry, so that line appears three
    // times, while the description itself reaches its third try once.
    EXPECT_EQ(lines.count("readExtendedDescription, (Retries 3)"), 3);
    EXPECT_EQ(lines.count("readDescription, (Retries 3)"), 1);
}

// Each faulty first answer costs one attempt; the second attempt gets the real description.
TEST(KnxNetIpDeviceDescriptionReader, FaultyAnswerFailsOnlyItsAttempt)
{
    Poco::Net::DatagramSocket foreign;
    // Port 0 lets the system choose a free port on the second loopback address, so answers sent
    // from it come from another host than the server.
    foreign.bind(Poco::Net::SocketAddress("127.0.0.2", 0), false);
    const Bytes good = kip::descriptionResponse({}, CoreVersion1);
    Bytes truncatedBlock = good;
    // Index 6 is the first byte after the 6-byte header.
    truncatedBlock[6] = 200;  // DEVICE_INFO length byte beyond the body

    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(const Bytes& request)> firstAnswer;
    };
    const std::vector<Case> cases = {
        {"too short for a header", [](const Bytes&) { return std::vector<Bytes>{{0x06, 0x10, 0x02}}; }},
        {"total length disagrees", [&](const Bytes&) { Bytes b = good; b[5] += 1; return std::vector<Bytes>{b}; }},
        {"another service type", [](const Bytes&) { return std::vector<Bytes>{kip::frame(0x0208, {0x01, 0x00})}; }},
        {"malformed body", [&](const Bytes&) { return std::vector<Bytes>{truncatedBlock}; }},
        {"from another host",
         [&](const Bytes& request) {
             // Sent to the endpoint the request names, from 127.0.0.2.
             const Bytes ep = requestEndpoint(request);
             // Sends the good answer straight to the reader's own port; the reader must drop it
             // because its source is not the server.
             foreign.sendTo(good.data(), static_cast<int>(good.size()),
                            Poco::Net::SocketAddress("127.0.0.1", static_cast<unsigned short>(ep[6] << 8 | ep[7])));
             return std::vector<Bytes>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int seen = 0;
        KnxNetIpTestServer server([&](const Bytes& request) {
            // Only the first request gets the faulty answer; every later one gets the good one.
            return ++seen == 1 ? c.firstAnswer(request) : std::vector<Bytes>{good};
        });
        // 300 ms per attempt; exactly two requests show that the fault cost one attempt, not the
        // whole read.
        const KnxNetIpDevice device = readFrom(server, 300);
        EXPECT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(device.getFriendlyName(), "scripted");
    }
}

// What the network reports ends the read at once (within a second) with the socket's own reason;
// only a server that stays silent is a time-out. The test namespace has no route to 192.0.2.1.
TEST(KnxNetIpDeviceDescriptionReader, NetworkErrorsEndTheReadAtOnceWithTheirReason)
{
    unsigned short closedPort = 0;
    {
        Poco::Net::DatagramSocket probe;
        probe.bind(Poco::Net::SocketAddress("127.0.0.1", 0), false);
        // The probe socket closes at the end of the block, leaving a port that was just free and
        // that nothing else listens on.
        closedPort = probe.address().port();
    }
    struct Case
    {
        const char* name;
        std::string server;
        unsigned short port;
        std::string local = "127.0.0.1";
    };
    const std::vector<Case> cases = {
        {"nothing listens on the port", "127.0.0.1", closedPort},
        {"name does not resolve", "no-such-server.invalid", 3671},
        {"no route to the server", "192.0.2.1", 3671, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnxNetIpDeviceDescriptionReader reader;
        // Far longer than a network error takes to arrive: the three attempts would last 30 s.
        reader.setResponseTimeout(10000);
        const auto start = std::chrono::steady_clock::now();
        try {
            reader.readDescription(c.local, c.server, c.port, false);
            // ADD_FAILURE lets the loop go on to the remaining cases.
            ADD_FAILURE() << "read a description";
        } catch (const Poco::Net::NetException& e) {
            EXPECT_EQ(e.displayText().find("No answer from device"), std::string::npos) << e.displayText();
        }
        // Under a second against 30 s for three timed-out attempts shows the error ended the read
        // at once.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}
