// The routing port's L_Data.con takes its echo's place among what the port hands up: after every
// telegram that came before the echo, before every one that came after it (the answer to the
// request above all). The port's listeners run on the thread that hands a packet up, as the
// kernel's link layer does, so that a listener can hold that thread.
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPacket.h"
#include "connector/QueueConnector.h"
#include "support/HexBytes.h"
#include "support/ProbePatience.h"
#include "support/RoutingPeer.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using talvo::test::hexBytes;
using talvo::test::hexText;
using talvo::test::knxNetIpFrame;
using talvo::test::ProbePatience;
using talvo::test::RoutingPeer;
using vormek::access::KnxPacket;
using vormek::connector::PacketPtr;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr unsigned short RoutingIndication = 0x0530;

// Group writes to 1/2/3 and 1/2/8, and the port's L_Data.con of each.
const Bytes Request = hexBytes("11 00 BC E0 00 00 0A 03 01 00 81");
const std::string Confirmation = "2E 00 BC E0 FF 12 0A 03 01 00 81";
const Bytes SecondRequest = hexBytes("11 00 BC E0 00 00 0A 08 01 00 81");
const std::string SecondConfirmation = "2E 00 BC E0 FF 12 0A 08 01 00 81";
// Group writes from 1.1.5: the router's answer to each request, and telegrams that came before.
const Bytes Answer = hexBytes("29 00 BC E0 11 05 0A 04 01 00 80");
const Bytes First = hexBytes("29 00 BC E0 11 05 0A 05 01 00 80");
const Bytes Before = hexBytes("29 00 BC E0 11 05 0A 06 01 00 80");

// How long a listener holds its thread at most: ample for the other threads to go ahead.
constexpr auto Moment = std::chrono::milliseconds(500);

class ConfirmationOrder : public ::testing::Test
{
protected:
    ConfirmationOrder()
    {
        _port.setNotificationHandler(std::make_unique<vormek::connector::ConnectorNotificationHandler>(_port));
        _port.setProperty("knx.ip.routing.network_interface", RoutingPeer::PortInterface);
        _recorder = _port.getRxPacketSignal().connect([this](const PacketPtr& packet) {
            std::lock_guard<std::mutex> guard(_mutex);
            _handedUp.push_back(hexText(packet->getBuffer()));
            _changed.notify_all();
        });
        _port.open();
        _peer.answerEach(knxNetIpFrame(RoutingIndication, Answer));
    }

    // Waits (at most for the time given) until the telegram was handed up to the port's listeners.
    bool handedUp(const std::string& telegram, std::chrono::milliseconds patience = ProbePatience)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, patience, [&] {
            return std::find(_handedUp.begin(), _handedUp.end(), telegram) != _handedUp.end();
        });
    }

    // Has the router send the telegram and waits until it reached the port's socket.
    void arrive(const Bytes& telegram)
    {
        const std::size_t before = _observer.arrivals().size();
        _peer.send(knxNetIpFrame(RoutingIndication, telegram));
        ASSERT_TRUE(_observer.waitForDatagrams(before + 1));
    }

    // The next n telegrams of the queue.
    static std::vector<std::string> next(vormek::connector::ScopedQueueConnectorRxQueue& queue, int n)
    {
        std::vector<std::string> telegrams;
        for (int i = 0; i < n; ++i)
            telegrams.push_back(hexText(queue.receive(ProbePatience.count() * 1000)->getBuffer()));
        return telegrams;
    }

    // What the port's listeners got: it outlives the port, which may still deliver as it goes.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _handedUp;
    RoutingPeer _peer;
    // What reaches the port's socket.
    RoutingPeer _observer{{"224.0.23.12"}, RoutingPeer::PortInterface};
    vormek::access::RoutingPort _port;
    boost::signals2::scoped_connection _recorder;
};

// The router answers the request at once, while the port still reports the request as sent.
TEST_F(ConfirmationOrder, AnAnswerThatCameAfterTheEchoFollowsTheConfirmation)
{
    boost::signals2::scoped_connection holding =
        _port.getTxPacketSignal().connect([this](const PacketPtr&) { handedUp(hexText(Answer), Moment); });
    vormek::connector::ScopedQueueConnectorRxQueue queue(_port);
    _port.send(std::make_shared<KnxPacket>(Request));
    EXPECT_EQ(next(queue, 2), (std::vector<std::string>{Confirmation, hexText(Answer)}));
}

// The port's listeners are still busy with an earlier telegram when the next one and then the
// echo arrive.
TEST_F(ConfirmationOrder, ATelegramThatCameBeforeTheEchoGoesAheadOfTheConfirmation)
{
    boost::signals2::scoped_connection holding =
        _port.getRxPacketSignal().connect([this](const PacketPtr& packet) {
            if (packet->getBuffer() == First)
                handedUp(Confirmation, Moment);
        });
    vormek::connector::ScopedQueueConnectorRxQueue queue(_port);
    arrive(First);
    ASSERT_TRUE(handedUp(hexText(First)));
    arrive(Before);
    _port.send(std::make_shared<KnxPacket>(Request));
    EXPECT_EQ(next(queue, 4),
              (std::vector<std::string>{hexText(First), hexText(Before), Confirmation, hexText(Answer)}));
}

// A listener sends on the thread that hands the packets up, while another thread's send holds the
// port and waits for its echo: neither waits for the other's turn until its time-out.
TEST_F(ConfirmationOrder, ListenersThatSendFromTheDeliveringThreadAreConfirmed)
{
    std::promise<void> othersSend;
    std::shared_future<void> othersSendStarted = othersSend.get_future().share();
    std::promise<std::string> listenersSend;
    boost::signals2::scoped_connection sending =
        _port.getRxPacketSignal().connect([&](const PacketPtr& packet) {
            if (packet->getBuffer() != First)
                return;
            othersSendStarted.wait_for(ProbePatience);
            try {
                _port.send(std::make_shared<KnxPacket>(SecondRequest));
                listenersSend.set_value("sent");
            } catch (const Poco::Exception& e) {
                listenersSend.set_value(e.displayText());
            }
        });
    arrive(First);
    ASSERT_TRUE(handedUp(hexText(First)));
    std::string othersResult;
    std::thread other([&] {
        try {
            _port.send(std::make_shared<KnxPacket>(Request));
            othersResult = "sent";
        } catch (const Poco::Exception& e) {
            othersResult = e.displayText();
        }
    });
    // The request reached the port's socket: the other send holds the port.
    EXPECT_TRUE(_observer.waitForDatagrams(2));
    othersSend.set_value();
    other.join();
    auto listenersResult = listenersSend.get_future();
    ASSERT_EQ(listenersResult.wait_for(ProbePatience), std::future_status::ready);
    EXPECT_EQ(othersResult, "sent");
    EXPECT_EQ(listenersResult.get(), "sent");
    EXPECT_TRUE(handedUp(Confirmation));
    EXPECT_TRUE(handedUp(SecondConfirmation));
}

}  // namespace
