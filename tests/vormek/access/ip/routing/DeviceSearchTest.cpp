// The KNXnet/IP device search against test servers that answer on the test namespace's first
// interface (10.201.0.1): the extended description of core version 2 servers, and the quiet time
// that ends the collection.
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include "support/RoutingPeer.h"
#include "support/knxnetip/KnxNetIpBytes.h"
#include "support/knxnetip/KnxNetIpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using talvo::test::RoutingPeer;
using talvo::test::knxnetip::KnxNetIpTestServer;
using vormek::access::KnxNetIpDevice;
using vormek::access::KnxNetIpDeviceEnumerator;
namespace kip = talvo::test::ipbytes;
using Bytes = kip::Bytes;
using Families = KnxNetIpDevice::ServiceFamilies;

namespace {

// These are the service types on which the test servers key their fixed answers and their received
// lists: the plain search request and the extended one.
constexpr unsigned short SearchRequest = 0x0201;
constexpr unsigned short SearchRequestExtended = 0x020B;
// Family 2 has version 1 in the first list and version 2 in the second. Only the server answering
// with the second list receives an extended search below.
const kip::Families CoreVersion1 = {{2, 1}, {3, 1}, {4, 1}, {5, 1}};
const kip::Families CoreVersion2 = {{2, 2}, {3, 2}, {4, 2}, {5, 1}, {9, 1}};

kip::DeviceInfo namedInfo(const std::string& name, unsigned short individualAddress)
{
    kip::DeviceInfo info;
    info.name = name;
    info.individualAddress = individualAddress;
    return info;
}

// A search response that names the server's own unicast endpoint as its control endpoint.
Bytes searchResponse(const KnxNetIpTestServer& server, const kip::DeviceInfo& info, const kip::Families& families)
{
    return kip::searchResponse(kip::hpai({127, 0, 0, 1}, server.udpPort()), info, families);
}

const KnxNetIpDevice& named(const std::vector<KnxNetIpDevice>& devices, const std::string& name)
{
    // A missing name fails the test and falls back to the first device, so the caller still gets a
    // reference. Both callers assert two devices first, so front() is never reached on an empty
    // vector.
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const KnxNetIpDevice& device) { return device.getFriendlyName() == name; });
    EXPECT_NE(found, devices.end()) << name;
    return found == devices.end() ? devices.front() : *found;
}

TEST(KnxNetIpDeviceSearch, CoreVersion2ServersGetTheirExtendedDescriptionVersion1ServersKeepTheirAnswer)
{
    const kip::DeviceInfo version1Info = namedInfo("version 1", 0x1101);
    const kip::DeviceInfo version2Info = namedInfo("version 2", 0x1102);
    KnxNetIpTestServer version1;
    KnxNetIpTestServer version2;
    version1.setFixedAnswer(SearchRequest, {searchResponse(version1, version1Info, CoreVersion1)});
    version2.setFixedAnswer(SearchRequest, {searchResponse(version2, version2Info, CoreVersion2)});
    // The extended answer carries what the plain answer lacks. The assertions below tie each DIB
    // to a getter: the 0x06 families DIB to the secured families, the extended device information
    // to medium status 0x01 and maximum APDU length 254, and the tunnelling DIB to the slot list.
    const Bytes extendedDibs =
        kip::concat({kip::deviceInfoDib(version2Info), kip::familiesDib(0x02, CoreVersion2),
                     kip::familiesDib(0x06, {{4, 1}}), kip::extendedDeviceInfoDib(0x01, 254, 0x091A),
                     kip::tunnellingInfoDib(248, {{0x1105, 0x0005}})});
    version2.setFixedAnswer(SearchRequestExtended, {kip::extendedSearchResponse(extendedDibs)});
    version1.answerSearches(RoutingPeer::PortInterface);
    version2.answerSearches(RoutingPeer::PortInterface);

    KnxNetIpDeviceEnumerator enumerator;
    // The response wait is the quiet time, in milliseconds, that ends the collection.
    enumerator.setResponseWait(300);
    const std::vector<KnxNetIpDevice> devices = enumerator.search();

    ASSERT_EQ(devices.size(), 2u);
    const KnxNetIpDevice& first = named(devices, "version 1");
    EXPECT_EQ(first.getInterfaceAddress().toString(), RoutingPeer::PortInterface);
    EXPECT_EQ(first.getServiceFamilies(), (Families{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_TRUE(first.getSecuredServiceFamilies().empty());
    EXPECT_FALSE(first.getMediumStatus().has_value());
    EXPECT_TRUE(first.getTunnellingSlots().empty());
    // The answer of the core-version-1 server is kept as it is: that server never receives an
    // extended search and gets no extended details.
    EXPECT_TRUE(version1.received(SearchRequestExtended).empty());

    const KnxNetIpDevice& second = named(devices, "version 2");
    EXPECT_EQ(second.getInterfaceAddress().toString(), RoutingPeer::PortInterface);
    EXPECT_EQ(second.getPort(), version2.udpPort());
    EXPECT_EQ(second.getIndividualAddress(), 0x1102);
    EXPECT_EQ(second.getSecuredServiceFamilies(), (Families{{4, 1}}));
    EXPECT_EQ(second.getMediumStatus(), 0x01);
    EXPECT_EQ(second.getMaxLocalApduLength(), 254);
    EXPECT_EQ(second.getTunnellingSlots(), (std::vector<KnxNetIpDevice::TunnellingSlotInfo>{{0x1105, 0x0005}}));
    EXPECT_EQ(version2.received(SearchRequestExtended).size(), 1u);
}

// A server with 41 tunnels lists them in its search answer, which is longer than 300 bytes: it is
// read whole and the server found.
TEST(KnxNetIpDeviceSearch, LongSearchAnswerIsReadWhole)
{
    KnxNetIpTestServer server;
    const Bytes answer = kip::searchResponse(kip::hpai({127, 0, 0, 1}, server.udpPort()),
                                             namedInfo("many tunnels", 0x1101), CoreVersion1, kip::manyTunnelsDibs(41));
    // This guard keeps the case honest: if a fixture change shrank the answer to 300 bytes or
    // fewer, no long datagram would be tested any more.
    ASSERT_GT(answer.size(), 300u);
    server.setFixedAnswer(SearchRequest, {answer});
    server.answerSearches(RoutingPeer::PortInterface);

    KnxNetIpDeviceEnumerator enumerator;
    enumerator.setResponseWait(300);
    const std::vector<KnxNetIpDevice> devices = enumerator.search();

    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].getFriendlyName(), "many tunnels");
    EXPECT_EQ(devices[0].getPort(), server.udpPort());
}

// Datagrams that are no search response do not shorten the quiet time after the last answer: a
// second answer that comes well within it after a series of stray datagrams is still collected.
TEST(KnxNetIpDeviceSearch, StrayDatagramsBetweenTwoAnswersDoNotEndTheCollectionEarly)
{
    // A handler that returns no datagrams leaves the server silent, so every datagram the
    // enumerator gets is sent by hand below.
    KnxNetIpTestServer server([](const Bytes&) { return std::vector<Bytes>{}; });
    server.answerSearches(RoutingPeer::PortInterface);
    KnxNetIpDeviceEnumerator enumerator;
    enumerator.setResponseWait(2000);
    std::vector<KnxNetIpDevice> devices;
    // search() blocks until the quiet time has passed, so it runs on its own thread while this
    // thread plays the server.
    std::thread search([&] { devices = enumerator.search(); });

    // Answering only after the request has arrived ensures the enumerator is already listening.
    ASSERT_TRUE(server.waitForReceived(SearchRequest, 1));
    server.sendRaw(searchResponse(server, namedInfo("first", 0x1101), CoreVersion1));
    const auto firstAnswer = std::chrono::steady_clock::now();
    // Ten datagrams of another service type go out 50 ms apart, covering about the first 500 ms
    // after the first answer.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.sendRaw(kip::frame(0x0530, {0x29, 0x00}));
    }
    // With a 2000 ms quiet time, the second answer comes 1000 ms after the first, well within the
    // wait counted from the first answer. The collection then ends 2000 ms after the second
    // answer.
    std::this_thread::sleep_until(firstAnswer + std::chrono::milliseconds(1000));
    server.sendRaw(searchResponse(server, namedInfo("second", 0x1102), CoreVersion1));
    search.join();

    ASSERT_EQ(devices.size(), 2u);
    // Devices are returned in the order their answers arrived.
    EXPECT_EQ(devices[0].getFriendlyName(), "first");
    EXPECT_EQ(devices[1].getFriendlyName(), "second");
}

}  // namespace
