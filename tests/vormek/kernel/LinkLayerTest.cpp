#include "KernelTestSupport.h"

#include "access/core/PortKeys.h"
#include "kernel/ReceivedPacketFilter.h"
#include "kernel/ll/LinkLayer.h"
#include "stack/core/KnxStack.h"
#include "support/PortProbes.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace talvo::test::kernel;
using vormek::kernel::LinkLayer;
using vormek::kernel::ProtocolStack;
namespace knx = vormek::knx;
namespace keys = vormek::access::keys;

namespace {

const Bytes SerialA{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04};
const Bytes SerialB{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};

// An RF group telegram with the serial number (or domain address), source, LFN and one data byte.
Bytes rfTelegram(const Bytes& serial, unsigned short source, unsigned char lfn, unsigned char data = 1,
                 unsigned char messageCode = 0x29)
{
    knx::cemi::L_Data frame;
    frame.setDefaults();
    frame.setMessageCode(messageCode);
    Bytes info{0x02, 0x08, 0x00};
    info.insert(info.end(), serial.begin(), serial.end());
    info.push_back(lfn);
    frame.setAdditionalInfo(info);
    frame.setSourceAddress(source);
    frame.setDestinationAddressType(true);
    frame.setDestinationAddress(0x0A01);
    frame.setApci(0x080);
    frame.setPayload(Bytes{data});
    Bytes bytes;
    frame.encode(bytes);
    return bytes;
}

vormek::connector::PacketPtr knxPacket(const Bytes& bytes)
{
    return std::make_shared<vormek::access::KnxPacket>(bytes);
}

// A started stack with the link layer alone; what it posts comes out of `up`.
struct Link
{
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    std::shared_ptr<ProtocolStack> stack = std::make_shared<ProtocolStack>();
    std::shared_ptr<LinkLayer> link = std::make_shared<LinkLayer>(port);
    vormek::connector::ScopedQueueConnectorRxQueue up{*stack};

    Link()
    {
        port->setProperty(keys::MediaTypes, static_cast<unsigned short>(0x02));
        stack->addLayer(link);
        stack->start();
    }
    ~Link() { stack->stop(); }

    // Receives the packets, then a marker telegram, and returns what went up before the marker.
    std::vector<Bytes> receive(const std::vector<Bytes>& packets)
    {
        for (const auto& bytes : packets)
            link->onPortPacket(knxPacket(bytes));
        const Bytes marker = telegram(0x2E, knx::T_Data_Individual, 0, false, 0x7777);
        link->onPortPacket(knxPacket(marker));
        std::vector<Bytes> passed;
        for (;;) {
            Bytes bytes = up.receive(20000)->getBuffer();
            if (bytes == marker)
                return passed;
            passed.push_back(bytes);
        }
    }
};

// A port that can hold every send until released, noting the thread each send came on.
class HoldingPort : public FakePort
{
public:
    Turnstile turnstile;

protected:
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        turnstile.pass("send", true);
        FakePort::txImpl(std::move(packet));
    }
};

// Above the link layer: acknowledges every telegram it receives with a T_ACK, as the transport
// layer acknowledges a numbered answer.
class AcknowledgingLayer : public vormek::kernel::ProtocolLayer
{
public:
    AcknowledgingLayer()
        : ProtocolLayer("Acknowledging")
    {
    }
    void start() override {}
    void stop() override {}
    void handleTx(const ProtocolPacket::Ptr&) override {}
    void handleRx(const ProtocolPacket::Ptr&) override
    {
        getDown()->walkDown(protocolPacket(telegram(0x11, knx::T_ACK), ProtocolPacket::Down));
    }
    bool sendsOnReceive(const ProtocolPacket&) const override { return true; }
};

}  // namespace

TEST(LinkLayer, WhatAReceivingWalkSendsGoesToThePortAfterItAndBeforeTheNextTelegram)
{
    auto port = std::make_shared<HoldingPort>();
    ProtocolStack stack;
    stack.addLayer(std::make_shared<LinkLayer>(port));
    stack.addLayer(std::make_shared<AcknowledgingLayer>());
    stack.start();
    vormek::connector::ScopedQueueConnectorRxQueue up(stack);
    port->turnstile.hold(true);

    // The answer is walked and published on the receiving thread although the port holds every
    // send: that thread delivers the port's confirmations and must not wait for the port.
    stack.passUp(protocolPacket(telegram(0x29, knx::T_Data_Connected), ProtocolPacket::Up));
    std::optional<std::string> published;
    try {
        published = describe(up.receive(0)->getBuffer());
    } catch (const Poco::TimeoutException&) {
    }
    // Its acknowledgement goes out from another thread, ahead of a telegram sent after the answer.
    std::thread sender([&] { stack.send(knxPacket(telegram(0x11, knx::T_Data_Individual))); });
    const bool acknowledging = port->turnstile.waitForEntries(1);
    port->turnstile.hold(false);
    sender.join();
    stack.stop();

    EXPECT_EQ(published, std::optional<std::string>("ind T_Data_Connected"));
    ASSERT_TRUE(acknowledging);
    EXPECT_NE(port->turnstile.threads().front(), std::this_thread::get_id());
    std::vector<std::string> sent;
    for (const Bytes& bytes : port->sent())
        sent.push_back(describe(bytes));
    EXPECT_EQ(sent, (std::vector<std::string>{"req T_ACK", "req T_Data_Individual"}));
}

TEST(LinkLayer, DropsRepeatedRfTelegramsOnly)
{
    talvo::test::LogCapture log("knx.kernel.LinkLayer");
    Link l;
    const Bytes first = rfTelegram(SerialA, 0x1105, 3);
    const Bytes otherPayload = rfTelegram(SerialA, 0x1105, 3, 2);
    const Bytes otherLfn = rfTelegram(SerialA, 0x1105, 4);
    EXPECT_EQ(l.receive({first, first, otherPayload, otherLfn, first}),
              (std::vector<Bytes>{first, otherPayload, otherLfn}));
    EXPECT_EQ(log.count("Drop rcvd repetition of telegram (sn/doa: "), 2);
    EXPECT_EQ(log.count("src:4357, lfn:3)"), 2);

    // Telegrams without RF information are never taken for repetitions.
    const Bytes tp = telegram(0x29, knx::T_Data_Individual, 0, false, 0x1105);
    EXPECT_EQ(l.receive({tp, tp}), (std::vector<Bytes>{tp, tp}));
}

TEST(LinkLayer, RemembersTheSevenMostRecentRfTelegrams)
{
    Link l;
    std::vector<Bytes> eight;
    for (unsigned char lfn = 0; lfn < 8; ++lfn)
        eight.push_back(rfTelegram(SerialB, 0x1105, lfn));
    auto passed = l.receive(eight);
    EXPECT_EQ(passed.size(), 8u);
    // The first was pushed out by the size limit; the last is still known.
    EXPECT_EQ(l.receive({eight.front(), eight.back()}), std::vector<Bytes>{eight.front()});
}

TEST(LinkLayer, RfPortAcceptsOnlyTelegramsForItself)
{
    Link l;
    l.port->setProperty(keys::MediaTypes, static_cast<unsigned short>(0x10));
    l.port->setProperty(keys::RfDomainAddress, SerialA);
    l.port->setProperty(keys::IndividualAddress, 0x1101U);

    const Bytes ownDomain = rfTelegram(SerialA, 0x1105, 1);
    const Bytes otherDomain = rfTelegram(SerialB, 0x1105, 1);
    const Bytes toOther = telegram(0x29, knx::T_Data_Individual, 0, false, 0x1105);  // addressed to 0x0001
    const Bytes confirmation = telegram(0x2E, knx::T_Data_Individual);
    const Bytes garbage{0x29, 0x05};
    EXPECT_EQ(l.receive({ownDomain, otherDomain, toOther, confirmation, garbage}),
              (std::vector<Bytes>{ownDomain, confirmation, garbage}));

    l.port->setProperty(keys::IndividualAddress, static_cast<unsigned int>(Own));
    EXPECT_EQ(l.receive({toOther}), std::vector<Bytes>{toOther});
    // Packets of another class are not telegrams.
    l.link->onPortPacket(std::make_shared<vormek::connector::Packet>(toOther));
    EXPECT_EQ(l.receive({}), std::vector<Bytes>{});
}

TEST(LinkLayer, SendsThroughThePortStackButNotInternalPackets)
{
    Link l;
    const Bytes request = telegram(0x11, knx::T_Data_Individual);
    l.stack->send(knxPacket(request));
    auto internal = std::make_shared<ProtocolPacket>(1, Device, ProtocolPacket::Down);
    internal->setKnxPacket(std::make_shared<vormek::access::KnxPacket>(Bytes{1}));
    l.stack->postEvent(internal);
    internal->waitDone();
    EXPECT_EQ(l.port->sent(), std::vector<Bytes>{request});
}

TEST(LinkLayer, ListensOnThePortStackUntilStopped)
{
    Link l;
    const Bytes indication = telegram(0x29, knx::T_Data_Individual, 0, false, 0x1105);
    l.port->getStack()->receive(knxPacket(indication));
    EXPECT_EQ(l.up.receive(20000)->getBuffer(), indication);

    l.link->stop();
    l.link->onPortPacket(knxPacket(indication));
    l.port->getStack()->receive(knxPacket(indication));
    talvo::test::ConnectorProbe probe(*l.port->getStack());
    ASSERT_TRUE(probe.settle());
    EXPECT_THROW(l.up.receive(0), Poco::TimeoutException);
}

TEST(LinkLayer, RefusesAnEmptyPort)
{
    EXPECT_THROW(LinkLayer(nullptr), Poco::NullPointerException);
}
