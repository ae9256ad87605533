// The routing port's send and receive paths against a router played by the test on the second
// address of the test namespace.
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "support/HexBytes.h"
#include "support/LogCapture.h"
#include "support/PortProbes.h"
#include "support/RoutingPeer.h"
#include "support/knxnetip/KnxNetIpBytes.h"

#include "connector/QueueConnector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using talvo::test::hexBytes;
using talvo::test::hexText;
using talvo::test::knxNetIpFrame;
using talvo::test::RoutingPeer;
using vormek::access::KnxPacket;
using vormek::access::RoutingPort;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr unsigned short RoutingIndication = 0x0530;
constexpr unsigned short RoutingSystemBroadcast = 0x0533;

// Group write 1/2/3 = 1 from 1.1.5.
const Bytes Marker = hexBytes("29 00 BC E0 11 05 0A 03 01 00 81");

// A group write to 15/0/n: each a marker of its own that shows that reception got that far.
Bytes marker(unsigned char n)
{
    Bytes telegram = hexBytes("29 00 BC E0 11 05 78 00 01 00 81");
    telegram[7] = n;
    return telegram;
}

class RoutingPaths : public ::testing::Test
{
protected:
    // The port on the group text; the peer sends the markers to the group in plain form.
    void openPort(const std::string& group = "224.0.23.12", const std::string& plainGroup = "")
    {
        _group = plainGroup.empty() ? group : plainGroup;
        _port.setProperty("knx.ip.routing.network_interface", RoutingPeer::PortInterface);
        _port.setProperty("knx.ip.routing.multicast_address", group);
        _port.open();
    }

    // The datagram the peer receives for one send of the telegram.
    Bytes sent(const Bytes& telegram)
    {
        const std::size_t before = _peer.arrivals().size();
        _port.send(std::make_shared<KnxPacket>(telegram));
        EXPECT_TRUE(_peer.waitForDatagrams(before + 1));
        return _peer.arrivals().at(before).datagram;
    }

    // Whether the port passes the telegram (arriving in the frame of the service type) to its
    // listeners: the marker sent after it shows when everything before it was handled.
    bool delivered(const Bytes& telegram, unsigned short serviceType = RoutingIndication,
                   const std::string& group = "224.0.23.12")
    {
        const int before = _probe.countPackets(telegram);
        const Bytes next = marker(++_markers);
        _peer.send(knxNetIpFrame(serviceType, telegram), group);
        _peer.send(knxNetIpFrame(RoutingIndication, next), _group);
        EXPECT_TRUE(_probe.waitForPackets(next));
        return _probe.countPackets(telegram) > before;
    }

    RoutingPeer _peer{{"224.0.23.12", "239.1.2.3"}};
    RoutingPort _port;
    talvo::test::ConnectorProbe _probe{_port};
    unsigned char _markers = 0;
    std::string _group;
};

TEST_F(RoutingPaths, AdaptedSendGoesOutAsIndicationAndIsConfirmedBeforeTheSendReturns)
{
    openPort();
    vormek::connector::ScopedQueueConnectorRxQueue queue(_port);
    const Bytes request = hexBytes("11 00 9C E0 00 00 0A 03 01 00 81");
    EXPECT_EQ(hexText(sent(request)), hexText(knxNetIpFrame(RoutingIndication, hexBytes("29 00 BC E0 FF 12 0A 03 01 00 81"))));
    const auto confirmation = queue.receive(0);
    EXPECT_EQ(hexText(confirmation->getBuffer()), "2E 00 BC E0 FF 12 0A 03 01 00 81");
}

TEST_F(RoutingPaths, UnadaptedSendGoesOutUnchangedWithoutConfirmation)
{
    _port.setProperty("knx.ip.routing.auto_adapt", false);
    openPort();
    vormek::connector::ScopedQueueConnectorRxQueue queue(_port);
    const Bytes request = hexBytes("11 00 9C E0 00 00 0A 03 01 00 81");
    EXPECT_EQ(hexText(sent(request)), hexText(knxNetIpFrame(RoutingIndication, request)));
    EXPECT_THROW(queue.receive(0), Poco::TimeoutException);
}

TEST_F(RoutingPaths, SystemBroadcastsGoOutAsSystemBroadcastFrames)
{
    _port.setProperty("knx.ip.routing.auto_adapt", false);
    openPort();
    struct Case
    {
        const char* telegram;
        unsigned short serviceType;
    };
    for (const Case& c : {
             Case{"11 00 AC E0 00 00 0A 03 01 00 81", RoutingSystemBroadcast},          // system broadcast flag
             Case{"11 00 BC E0 00 00 00 00 06 01 C8 00 00 00 B0 01", RoutingSystemBroadcast},  // serial query
             Case{"11 00 BC E0 00 00 00 00 07 01 C8 00 00 00 B0 01 00", RoutingIndication},
             Case{"11 00 BC E0 00 00 00 00 0B 03 EE 01 02 03 04 05 06 E0 00 17 0C", RoutingSystemBroadcast},
         }) {
        SCOPED_TRACE(c.telegram);
        const Bytes datagram = sent(hexBytes(c.telegram));
        ASSERT_GE(datagram.size(), 4u);
        EXPECT_EQ((datagram[2] << 8) | datagram[3], c.serviceType);
    }
}

// Each send starts no earlier than the delay after the end of the one before, to the fraction of a
// millisecond: n sends in a row last at least (n - 1) delays, however late the clock readings come.
TEST_F(RoutingPaths, DelayTimeKeepsSendsApart)
{
    openPort();
    const Bytes request = hexBytes("11 00 BC E0 00 00 0A 03 01 00 81");
    for (const unsigned int delayMs : {1u, 20u}) {
        SCOPED_TRACE(delayMs);
        _port.setProperty("knx.ip.routing.delay_time", delayMs);
        const unsigned int sends = delayMs == 1 ? 21 : 11;
        const auto start = RoutingPeer::Clock::now();
        for (unsigned int i = 0; i < sends; ++i)
            _port.send(std::make_shared<KnxPacket>(request));
        EXPECT_GE(RoutingPeer::Clock::now() - start, std::chrono::milliseconds(delayMs * (sends - 1)));
    }
}

TEST_F(RoutingPaths, RoutingBusyHoldsSendsForItsWaitTimeButNeverLongerThanASecond)
{
    talvo::test::LogCapture log("knx.access.RoutingPort");
    openPort();
    struct Case
    {
        const char* waitTime;
        std::chrono::milliseconds atLeast;
    };
    for (const Case& c : {Case{"00 C8", std::chrono::milliseconds(200)},
                          Case{"FF FF", std::chrono::milliseconds(1000)}}) {
        SCOPED_TRACE(c.waitTime);
        const int busy = log.count("Router busy: sends held for");
        const auto busyAt = RoutingPeer::Clock::now();
        _peer.send(knxNetIpFrame(0x0532, hexBytes(std::string("06 00 ") + c.waitTime + " 00 00")));
        ASSERT_TRUE(log.waitFor("Router busy: sends held for", busy + 1));
        const auto start = RoutingPeer::Clock::now();
        sent(hexBytes("11 00 BC E0 00 00 0A 03 01 00 81"));
        // The hold counts from the busy frame's arrival, which lies between the two readings.
        EXPECT_GE(_peer.arrivals().back().time - busyAt, c.atLeast);
        EXPECT_LT(RoutingPeer::Clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(log.count("(wait time 65535 ms)"), 1);

    _peer.send(knxNetIpFrame(0x0531, hexBytes("04 00 00 05")));
    EXPECT_TRUE(log.waitFor("Router lost 5 messages"));
}

// A send held back by the delay time does not hold up close, which ends it at once.
TEST_F(RoutingPaths, CloseEndsASendThatWaitsForItsTurn)
{
    openPort();
    const Bytes request = hexBytes("11 00 BC E0 00 00 0A 03 01 00 81");
    _port.send(std::make_shared<KnxPacket>(request));
    _port.setProperty("knx.ip.routing.delay_time", 60000u);
    std::atomic<bool> refused{false};
    std::thread waiting([&] {
        try {
            _port.send(std::make_shared<KnxPacket>(request));
        } catch (const vormek::access::PortOpenException&) {
            refused = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = RoutingPeer::Clock::now();
    _port.close();
    waiting.join();
    EXPECT_LT(RoutingPeer::Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(_port.isOpen());
}

TEST_F(RoutingPaths, LinkLayerFiltersOfRoutingIndications)
{
    openPort();
    const Bytes toIndividual = hexBytes("29 00 BC 60 11 01 11 05 01 00 80");
    EXPECT_TRUE(delivered(Marker));
    EXPECT_FALSE(delivered(toIndividual));
    EXPECT_FALSE(delivered(hexBytes("29 00 B1 E0 11 05 0A 03 01 00 81")));  // confirm bit
    EXPECT_FALSE(delivered(hexBytes("29 00 BE E0 11 05 0A 03 01 00 81")));  // acknowledge request
    EXPECT_FALSE(delivered(hexBytes("2D 00 BC E0 11 05 0A 03 01 00 81")));  // L_Raw.ind
    // The control field follows the additional information.
    EXPECT_TRUE(delivered(hexBytes("29 04 03 02 00 00 BC E0 11 05 0A 04 01 00 81")));
    // A system broadcast frame passes whatever its control field.
    EXPECT_TRUE(delivered(hexBytes("29 00 A1 E0 11 05 00 00 01 00 81"), RoutingSystemBroadcast));

    _port.writeIndividualAddress(0x1105);
    EXPECT_TRUE(delivered(toIndividual));
    _port.writeIndividualAddress(0xFF12);
    _port.setProperty("knx.ip.routing.filter_destination", false);
    EXPECT_TRUE(delivered(toIndividual));
    _port.setProperty("knx.ip.routing.filter_destination", true);
    _port.setLayer(4);
    EXPECT_TRUE(delivered(toIndividual));
    EXPECT_TRUE(delivered(hexBytes("29 00 B1 E0 11 05 0A 03 01 00 81")));
}

TEST_F(RoutingPaths, SecureOversizedAndUnknownFramesAreDroppedAndReceptionGoesOn)
{
    talvo::test::LogCapture log("knx.access.RoutingPort");
    openPort();
    // One byte beyond the longest routing frame, a secured indication around the longest cEMI.
    Bytes oversized = knxNetIpFrame(RoutingIndication, Bytes(559, 0x29));
    EXPECT_EQ(oversized.size(), 565u);
    _peer.send(oversized);
    EXPECT_FALSE(delivered(hexBytes("29 00 BC E0 11 05 0A 05 01 00 81"), 0x0950));
    EXPECT_FALSE(delivered(hexBytes("00 01"), 0x0999));
    EXPECT_TRUE(log.waitFor("Received unexpected frame 2457"));
    EXPECT_EQ(_probe.countPackets(Bytes(559, 0x29)), 0);
    EXPECT_EQ(log.count("Received datagrams longer than a KNXnet/IP routing frame (564 bytes): 1 dropped so far"), 1);
    EXPECT_TRUE(delivered(Marker));
}

// The longest routing indication (an extended L_Data with 255 bytes of additional info and 255
// after its TPCI, 526 bytes) comes whole.
TEST_F(RoutingPaths, LongestIndicationIsTakenWhole)
{
    openPort();
    EXPECT_TRUE(delivered(talvo::test::ipbytes::longestLData()));
}

// What the port cannot read (a secure installation sharing the group, datagrams too short for a
// header, cut-short cEMI) is counted and dropped: one information line per reason, then one per
// 1000 frames, and nothing at error level.
TEST_F(RoutingPaths, UnreadableFramesAreCountedAndLoggedOncePerThousand)
{
    talvo::test::LogCapture log("knx.access.RoutingPort", Poco::Message::PRIO_INFORMATION);
    openPort();
    const Bytes secure = knxNetIpFrame(0x0950, hexBytes("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    for (int i = 0; i < 1001; ++i)
        _peer.send(secure);
    _peer.send(hexBytes("06 10 05"));
    for (int i = 0; i < 2; ++i)
        _peer.send(knxNetIpFrame(RoutingIndication, hexBytes("29 00 BC E0 11")));
    EXPECT_TRUE(delivered(Marker));
    EXPECT_EQ(log.texts(Poco::Message::PRIO_INFORMATION),
              (std::vector<std::string>{"Secure frames (security is not supported): 1 dropped so far",
                                        "Secure frames (security is not supported): 1000 dropped so far",
                                        "Malformed KNXnet/IP frames: 1 dropped so far",
                                        "Cut-short cEMI telegrams: 1 dropped so far"}));
    EXPECT_TRUE(log.texts(Poco::Message::PRIO_ERROR).empty());
}

TEST_F(RoutingPaths, SecondChannelOnlyForAnotherGroupAndOnlyForSystemBroadcasts)
{
    const Bytes broadcast = hexBytes("29 00 AC E0 11 05 00 00 01 00 81");
    {
        openPort("224.000.023.012", "224.0.23.12");  // the standard group in other words: one channel
        delivered(broadcast, RoutingSystemBroadcast);
        EXPECT_EQ(_probe.countPackets(broadcast), 1);
        _port.close();
    }
    openPort("239.1.2.3");
    // The two channels deliver on threads of their own: wait for the broadcast itself.
    const int before = _probe.countPackets(broadcast);
    _peer.send(knxNetIpFrame(RoutingSystemBroadcast, broadcast));
    EXPECT_TRUE(_probe.waitForPackets(broadcast, before + 1));
    EXPECT_FALSE(delivered(hexBytes("29 00 BC E0 11 05 0A 06 01 00 81")));  // indication on the standard group
    EXPECT_TRUE(delivered(hexBytes("29 00 BC E0 11 05 0A 07 01 00 81"), RoutingIndication, "239.1.2.3"));
    ASSERT_TRUE(_probe.settle());
    EXPECT_EQ(_probe.countPackets(broadcast), before + 1);

    // The port's own frames never come back to its listeners as received.
    const int received = _probe.countPackets(0);
    _port.send(std::make_shared<KnxPacket>(hexBytes("11 00 AC E0 00 00 0A 03 01 00 81")));
    ASSERT_TRUE(_probe.settle());
    EXPECT_EQ(_probe.countPackets(0), received + 1);  // the L_Data.con only

}

TEST_F(RoutingPaths, DumpsHideTheBackboneKey)
{
    talvo::test::LogCapture log("knx.access.RoutingPort", Poco::Message::PRIO_DEBUG);
    openPort();
    const std::string key = "A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0";
    // A_DomainAddressSerialNumber_Response of KNX IP: serial, group, security version, backbone key.
    sent(hexBytes("11 00 BC E0 00 00 00 00 1C 03 ED 01 02 03 04 05 06 E0 00 17 0C 01 " + key));
    for (const auto& line : log.texts())
        EXPECT_EQ(line.find("A1 A2 A3"), std::string::npos) << line;
    EXPECT_GE(log.count("** ** **"), 1);
}

TEST_F(RoutingPaths, SendOnAClosedPortFails)
{
    EXPECT_THROW(_port.send(std::make_shared<KnxPacket>(Marker)), vormek::access::PortOpenException);
    EXPECT_EQ(_port.getProperty("last_error_code").convert<int>(), 0x1002);
}

}  // namespace
