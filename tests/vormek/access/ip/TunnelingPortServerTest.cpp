// The tunnelling port against the test server playing a tunnelling-version-2 server on the loopback interface:
// the choice of connection by message code, the tunnelling features and the feature infos, the
// interface's own address, and over TCP the end of the tunnel with its stream.
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "support/HexBytes.h"
#include "support/PortProbes.h"
#include "support/knxnetip/KnxNetIpTestServer.h"
#include "support/knxnetip/TunnelEnds.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace keys = vormek::access::keys;
using vormek::access::KnxPacket;
using vormek::access::KnxPort;
using vormek::access::TunnelingPort;
using talvo::test::ConnectorProbe;
using talvo::test::hexBytes;
using talvo::test::LogCapture;
using namespace talvo::test::knxnetip;
using Bytes = std::vector<unsigned char>;

namespace {

std::vector<unsigned short> additionalAddresses(const KnxNetIpTestServer& server)
{
    const Bytes elements = server.getLocalProperty(KnxNetIpObject, PidAdditionalAddresses);
    std::vector<unsigned short> addresses;
    for (std::size_t i = 0; i + 1 < elements.size(); i += 2)
        addresses.push_back(static_cast<unsigned short>(elements[i] << 8 | elements[i + 1]));
    return addresses;
}

std::shared_ptr<TunnelingPort> openPortTo(const KnxNetIpTestServer& server)
{
    auto port = tunnelingPortTo(server);
    port->open();
    return port;
}

// Over TCP, with a confirmation time-out far beyond what any wait of these tests may take: a send
// that ends sooner was ended by something else.
std::shared_ptr<TunnelingPort> openTcpPortTo(const KnxNetIpTestServer& server)
{
    auto port = tunnelingPortTo(server);
    port->setProperty(keys::TunnelingTransportProtocol, 2u);
    port->setProperty(keys::LDataConfirmTimeout, 20000u);
    port->open();
    return port;
}

const Bytes GroupWriteRequest = hexBytes("11 00 BC E0 00 00 0A 01 01 00 81");
const Bytes GroupWriteIndication = hexBytes("29 00 BC E0 11 05 0A 01 01 00 81");

unsigned int lastErrorCode(const TunnelingPort& port)
{
    return port.getProperty(vormek::connector::keys::LastErrorCode).convert<unsigned int>();
}

// The lines at warning level or above, of every logger.
std::vector<std::string> warningsAndWorse(const LogCapture& log)
{
    std::vector<std::string> texts;
    for (const auto& line : log.lines())
        if (line.priority <= Poco::Message::PRIO_WARNING)
            texts.push_back(line.text);
    return texts;
}

int countConnects(const KnxNetIpTestServer& server, unsigned char connectionType)
{
    const auto requests = server.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const Bytes& r) {
        return r.size() > 23 && r[2] == 0x02 && r[3] == 0x05 && r[23] == connectionType;
    }));
}

bool contains(const std::vector<Bytes>& list, const Bytes& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(TunnelingPortServer, OpenTakesTheTunnelAddressAndSwitchesFeatureInfosOn)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);

    ASSERT_TRUE(port->isOpen());
    EXPECT_EQ(port->getTunnelIndividualAddress(), TunnelAddress);
    EXPECT_EQ(port->getProperty(keys::TunnelingVersion).extract<unsigned int>(), 2u);
    EXPECT_EQ(port->getMaxApduLength(), 254u);
    // TUNNELLING_FEATURE_SET of EnableFeatureInfo (8) with the value 1.
    EXPECT_TRUE(contains(server.telegrams(0x0424), Bytes{0x08, 0x00, 0x01}));
    EXPECT_EQ(port->getDescription(), "127.0.0.1 (1.1.5) scripted-v2");

    server.setFeature(4, {0x00, 0xFA});
    EXPECT_EQ(port->getManufacturerId(), 0x00FAu);

    // Closed, the port has no address on the bus: its text names the server alone.
    port->close();
    EXPECT_EQ(port->getDescription(), "127.0.0.1 scripted-v2");
    EXPECT_FALSE(port->hasProperty(keys::TunnelIndividualAddress));
}

// The server ended the tunnel: the port has reported itself closed, and a send fails at once
// instead of connecting the tunnel again behind the port's back.
TEST(TunnelingPortServer, SendAfterTheServerEndedTheTunnelFailsWithoutReconnecting)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);
    ConnectorProbe probe(*port);
    server.sendDisconnectRequest(TunnelChannel);
    ASSERT_TRUE(probe.waitForEvent(4));
    EXPECT_FALSE(port->isOpen());
    const int connects = countConnects(server, 0x04);

    EXPECT_THROW(port->send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 01 01 00 81"))),
                 vormek::access::PortOpenException);
    EXPECT_EQ(countConnects(server, 0x04), connects);
    EXPECT_FALSE(port->isOpen());
}

TEST(TunnelingPortServer, TelegramsTakeTheConnectionOfTheirMessageCode)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);

    const Bytes groupWrite = hexBytes("11 00 BC E0 00 00 0A 01 01 00 81");
    const Bytes propRead = hexBytes("FC 00 00 01 38 10 01");
    const Bytes dataIndividual = hexBytes("4A 00 00 00 00 00 00 00 01 03 00");
    const Bytes resetReq = hexBytes("F1");
    const Bytes propReadF4 = hexBytes("F4 00 00 01 38 10 01");
    for (const Bytes* telegram : {&groupWrite, &propRead, &dataIndividual, &resetReq, &propReadF4})
        port->send(std::make_shared<KnxPacket>(*telegram));

    const auto tunnelled = server.telegrams(0x0420);
    const auto managed = server.telegrams(0x0310);
    EXPECT_TRUE(contains(tunnelled, groupWrite));
    EXPECT_TRUE(contains(tunnelled, propReadF4));
    EXPECT_TRUE(contains(managed, propRead));
    EXPECT_TRUE(contains(managed, dataIndividual));
    EXPECT_TRUE(contains(managed, resetReq));
    // The management connection is made once and then reused.
    EXPECT_EQ(countConnects(server, 0x03), 1);

    // Switching the local transport layer off ends the management connection; the next
    // management telegram connects it again.
    port->setTransportLayerLocal(false);
    const auto requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const Bytes& r) {
        return r.size() > 6 && r[2] == 0x02 && r[3] == 0x09 && r[6] == ManagementChannel;
    }));
    port->send(std::make_shared<KnxPacket>(propRead));
    EXPECT_EQ(countConnects(server, 0x03), 2);
    EXPECT_EQ(countConnects(server, 0x04), 1);
}

TEST(TunnelingPortServer, FeatureInfosSetTheBusStateAndTheTunnelAddress)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);
    ConnectorProbe probe(*port);
    // The open announced the bus from the description; that event may still be on its way to the
    // probe, so the infos' events are counted from what the open left.
    ASSERT_TRUE(probe.settle());
    const int connectedBefore = probe.countEvent(KnxPort::KnxBusConnectedEvent);
    const int disconnectedBefore = probe.countEvent(KnxPort::KnxBusDisconnectedEvent);

    server.sendFeatureInfo(3, {0x00});
    ASSERT_TRUE(probe.waitForEvent(KnxPort::KnxBusDisconnectedEvent, disconnectedBefore + 1));
    // Any other value means unknown (no event); from there 0 is a change again.
    server.sendFeatureInfo(3, {0x05});
    server.sendFeatureInfo(3, {0x00});
    ASSERT_TRUE(probe.waitForEvent(KnxPort::KnxBusDisconnectedEvent, disconnectedBefore + 2));
    // An info without a value changes nothing.
    server.sendFeatureInfo(3, {});
    server.sendFeatureInfo(6, {0x11, 0x07});
    server.sendFeatureInfo(3, {0x01});
    ASSERT_TRUE(probe.waitForEvent(KnxPort::KnxBusConnectedEvent, connectedBefore + 1));

    EXPECT_EQ(port->getProperty(keys::KnxBusState).convert<unsigned int>(), 2u);
    EXPECT_EQ(port->getProperty(keys::TunnelIndividualAddress).extract<unsigned short>(), 0x1107);
    EXPECT_EQ(probe.countEvent(KnxPort::KnxBusDisconnectedEvent), disconnectedBefore + 2);
}

TEST(TunnelingPortServer, TunnelAddressChangeThroughTheFeature)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);

    // The current address: nothing is sent.
    const std::size_t before = server.telegrams(0x0424).size();
    port->writeProperty(keys::TunnelIndividualAddress, TunnelAddress);
    EXPECT_EQ(server.telegrams(0x0424).size(), before);

    server.setFeatureSetReturnCode(6, 0xF8);  // void data: the address is taken
    try {
        port->writeProperty(keys::TunnelIndividualAddress, static_cast<unsigned short>(0x1108));
        FAIL() << "no exception";
    } catch (const vormek::access::NegativeResponseException& e) {
        EXPECT_EQ(e.message(), "The address is probably already used for an other tunnel");
        EXPECT_EQ(e.code(), 0x1100);
    }
    EXPECT_EQ(port->getProperty(vormek::connector::keys::LastErrorCode).convert<unsigned int>(), 0x1100u);
    EXPECT_EQ(port->getTunnelIndividualAddress(), TunnelAddress);

    server.setFeatureSetReturnCode(6, 0x00);
    port->writeProperty(keys::TunnelIndividualAddress, static_cast<unsigned short>(0x1109));
    EXPECT_TRUE(contains(server.telegrams(0x0424), Bytes{0x06, 0x00, 0x11, 0x09}));
    EXPECT_EQ(port->getTunnelIndividualAddress(), 0x1109);
}

TEST(TunnelingPortServer, TunnelAddressChangeThroughTheAdditionalAddressTable)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server, 1);
    setAdditionalAddresses(server, {TunnelAddress, 0x1106});
    const auto port = openPortTo(server);
    ASSERT_EQ(port->getProperty(keys::TunnelingVersion).extract<unsigned int>(), 1u);

    // 1.1.6 belongs to another tunnel: refused, the table stays.
    try {
        port->writeProperty(keys::TunnelIndividualAddress, static_cast<unsigned short>(0x1106));
        FAIL() << "no exception";
    } catch (const vormek::access::AccessPortException& e) {
        EXPECT_EQ(e.message(), "The address is already used for an other tunnel");
        EXPECT_EQ(e.code(), 0x1000);
    }
    EXPECT_EQ(additionalAddresses(server), (std::vector<unsigned short>{0x1105, 0x1106}));
    EXPECT_EQ(port->getTunnelIndividualAddress(), TunnelAddress);

    // A free address replaces the tunnel's own entry.
    port->writeProperty(keys::TunnelIndividualAddress, static_cast<unsigned short>(0x1107));
    EXPECT_EQ(additionalAddresses(server), (std::vector<unsigned short>{0x1107, 0x1106}));
    EXPECT_EQ(port->getTunnelIndividualAddress(), 0x1107);
    EXPECT_EQ(port->getAdditionalIndividualAddresses(), (std::vector<unsigned short>{0x1107, 0x1106}));
}

// What the library logs on the ordinary failure and load paths: the caller has the exception or the
// packets, the log gets no warning or error and at most one line of information per event.
TEST(TunnelingPortServer, FailedOpenIsOneLineOfInformation)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<KnxNetIpTestServer>()> make;
    };
    const std::vector<Case> cases{
        {"nothing answers",
         [] { return std::make_unique<KnxNetIpTestServer>([](const Bytes&) { return std::vector<Bytes>{}; }); }},
        {"connect refused",
         [] {
             auto server = std::make_unique<KnxNetIpTestServer>();
             server->setConnectStatus(0x24);
             return server;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = c.make();
        const auto port = tunnelingPortTo(*server);
        LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);
        EXPECT_THROW(port->open(), Poco::Exception);
        EXPECT_EQ(warningsAndWorse(log), std::vector<std::string>{});
        EXPECT_LE(log.lines().size(), 1u) << ::testing::PrintToString(log.texts());
    }
}

// 2 000 group telegrams from the server at up to 5 000 a second, each sent once the one before was
// acknowledged, as a tunnelling server does.
TEST(TunnelingPortServer, BurstOfIndicationsLogsNothingLoud)
{
    constexpr int Burst = 2000;
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    const auto port = openPortTo(server);
    ConnectorProbe probe(*port);
    LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);

    const Bytes indication = hexBytes("29 00 BC E0 11 05 0A 01 01 00 81");
    const std::size_t acknowledged = server.received(0x0421).size();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Burst; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(200) * i);
        server.sendTunnelingRequest(indication);
        ASSERT_TRUE(server.waitForReceived(0x0421, acknowledged + static_cast<std::size_t>(i) + 1)) << i;
    }
    EXPECT_TRUE(probe.waitForPackets(indication, Burst));
    EXPECT_EQ(warningsAndWorse(log), std::vector<std::string>{});
    EXPECT_LE(log.lines().size(), 1u) << ::testing::PrintToString(log.texts());
}

// The interface's own address, written and read back through the server's local management, is
// what the port's property shows, as on every other port.
TEST(TunnelingPortServer, InterfaceAddressWrittenOrReadIsStored)
{
    constexpr unsigned char PidIndividualAddress = 52;
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    server.setLocalProperty(KnxNetIpObject, PidIndividualAddress, 2, {0x11, 0x01});
    const auto port = openPortTo(server);
    ASSERT_EQ(port->getProperty(keys::IndividualAddress).convert<unsigned int>(), 0x1101u);

    port->writeIndividualAddress(0x1203);
    EXPECT_EQ(server.getLocalProperty(KnxNetIpObject, PidIndividualAddress), (Bytes{0x12, 0x03}));
    EXPECT_EQ(port->getProperty(keys::IndividualAddress).convert<unsigned int>(), 0x1203u);

    // Changed behind the port's back: the read-back tells, and the property follows.
    server.setLocalProperty(KnxNetIpObject, PidIndividualAddress, 2, {0x12, 0x04});
    EXPECT_EQ(port->readIndividualAddress(), 0x1204u);
    EXPECT_EQ(port->getProperty(keys::IndividualAddress).convert<unsigned int>(), 0x1204u);
}

// A server that answers the description but not the extended search: the port opens without the
// description, and over UDP although it was set to TCP; the warning says so. That holds for that
// open only: the transport set stays, and the next open to the server, which then describes
// itself, goes over TCP.
TEST(TunnelingPortServer, OpenWithoutTheDescriptionNamesItsTransport)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    server.dropIncoming(0x020B, -1);
    const auto port = tunnelingPortTo(server);
    port->setProperty(keys::TunnelingTransportProtocol, 2u);
    LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_WARNING);
    port->open();

    ASSERT_TRUE(port->isOpen());
    EXPECT_FALSE(server.hasStream());
    ASSERT_EQ(log.count("gave no description"), 1) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(log.count("(No answer from device (Timeout KNXnet/IP extended description response frame; retries: 0)); "
                        "the port opens without it over KNXnet/IP UDP, not over KNXnet/IP TCP as set"),
              1)
        << ::testing::PrintToString(log.texts());
    EXPECT_EQ(port->getProperty(keys::TunnelingTransportProtocol).convert<unsigned int>(), 2u);

    port->close();
    server.dropIncoming(0x020B, 0);
    port->open();
    ASSERT_TRUE(port->isOpen());
    EXPECT_TRUE(server.hasStream());
    EXPECT_EQ(port->getProperty(keys::TunnelingTransportProtocol).convert<unsigned int>(), 2u);
}

// A frame of the server's stream that cannot be trusted ends the tunnel at once: the port closes
// with the stream's error as its last error, logs it once, and opens again.
TEST(TunnelingPortServer, CorruptStreamEndsTheTunnelAtOnce)
{
    for (const StreamFault& fault : streamFaults()) {
        SCOPED_TRACE(fault.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        // Set up before the port's workers start.
        LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);
        const auto port = openTcpPortTo(server);
        ASSERT_TRUE(server.hasStream());
        ConnectorProbe probe(*port);

        fault.arm(server);
        server.sendTunnelingRequest(GroupWriteIndication);
        const bool closed = probe.waitForEvent(vormek::connector::ClosedEvent);
        EXPECT_TRUE(closed);
        if (!closed)
            continue;
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(lastErrorCode(*port), static_cast<unsigned int>(vormek::access::CorruptStreamException().code()));
        const auto errors = log.texts(Poco::Message::PRIO_ERROR);
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log.texts());
        EXPECT_NE(errors[0].find("Corrupt KNXnet/IP stream"), std::string::npos) << errors[0];

        port->open();
        EXPECT_TRUE(port->isOpen());
        EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(GroupWriteRequest)));
    }
}

// A telegram waiting for its confirmation when the tunnel ends (the server closes the stream, or
// answers with a frame that cannot be trusted) fails with the port's closing, not after its
// confirmation time-out: it went out, and whether it reached the bus is unknown.
TEST(TunnelingPortServer, TelegramAwaitingItsConfirmationFailsWithTheTunnel)
{
    std::vector<StreamFault> endings = streamFaults();
    endings.push_back({"server closes the stream", [](KnxNetIpTestServer& s) { s.closeStreamOnReceiving(0x0420); }});
    for (const StreamFault& ending : endings) {
        SCOPED_TRACE(ending.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        const auto port = openTcpPortTo(server);
        ConnectorProbe probe(*port);

        ending.arm(server);
        EXPECT_THROW(port->send(std::make_shared<KnxPacket>(GroupWriteRequest)), vormek::access::PortClosedException);
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(probe.countEvent(KnxPort::ConfirmTimeoutEvent), 0);
        // The port's last error is what ended the tunnel: a corrupt stream stays it, whatever the
        // telegram then failed with; where the server's close is the cause, the port closed.
        const int cause = &ending == &endings.back() ? vormek::access::PortClosedException().code()
                                                     : vormek::access::CorruptStreamException().code();
        EXPECT_EQ(lastErrorCode(*port), static_cast<unsigned int>(cause));

        port->open();
        EXPECT_NO_THROW(port->send(std::make_shared<KnxPacket>(GroupWriteRequest)));
    }
}

// The server ending the stream in order is no fault: information, no warning or error.
TEST(TunnelingPortServer, ServerClosingTheStreamIsInformation)
{
    KnxNetIpTestServer server;
    playTunnellingServer(server);
    // Set up before the port's workers start.
    LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);
    const auto port = openTcpPortTo(server);
    ConnectorProbe probe(*port);

    server.closeStream();
    ASSERT_TRUE(probe.waitForEvent(vormek::connector::ClosedEvent));
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(warningsAndWorse(log), std::vector<std::string>{});
    EXPECT_EQ(log.count("The KNXnet/IP server closed the stream"), 1) << ::testing::PrintToString(log.texts());
}

namespace {

// A tunnelling port that tells whether it reads open without its open/close lock, which must not be
// taken under its property lock (where a change of its last error is announced).
class WatchedPort : public TunnelingPort
{
public:
    bool readsOpen() { return isOpenImpl(); }
};

}  // namespace

// A tunnel that ended by itself closes the port only with its end in place: the end is stored as
// the port's last error while the port still reads open, so whoever finds the port closed finds why.
// A feature request then fails at once with that end, and the sends after it as not open, naming
// it; the end stays the port's last error through them.
TEST(TunnelingPortServer, TheTunnelsEndIsTheLastErrorFromBeforeThePortReadsClosed)
{
    for (const TunnelEnd& ending : tunnelEnds()) {
        SCOPED_TRACE(ending.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        auto port = tunnelingPortFor<WatchedPort>(server, ending);
        port->open();
        ASSERT_TRUE(port->isOpen());
        ConnectorProbe probe(*port);
        // Each last error stored, with whether the port read open at that moment, asked on the
        // thread that stores it.
        std::mutex lock;
        std::vector<std::pair<unsigned int, bool>> stores;
        boost::signals2::scoped_connection watch = port->changeSignal().connect(
            [&](const std::string& key, const Poco::Dynamic::Var& value) {
                if (key != vormek::connector::keys::LastErrorCode)
                    return;
                const bool open = port->readsOpen();
                std::lock_guard<std::mutex> guard(lock);
                stores.emplace_back(value.convert<unsigned int>(), open);
            });

        const std::size_t featureReads = server.received(0x0422).size();
        ending.end(server);
        ASSERT_TRUE(probe.waitForEvent(vormek::connector::ClosedEvent));
        EXPECT_FALSE(port->isOpen());
        watch.disconnect();
        {
            std::lock_guard<std::mutex> guard(lock);
            ASSERT_EQ(stores.size(), 1u);
            EXPECT_EQ(stores[0].first, static_cast<unsigned int>(ending.faultCode));
            EXPECT_TRUE(stores[0].second);
        }

        int code = 0;
        try {
            port->readManufacturerId();
        } catch (const Poco::Exception& e) {
            code = e.code();
            EXPECT_NE(e.displayText().find(ending.faultText), std::string::npos) << e.displayText();
        }
        EXPECT_EQ(code, ending.faultCode);
        EXPECT_EQ(lastErrorCode(*port), static_cast<unsigned int>(ending.faultCode));
        try {
            port->send(std::make_shared<KnxPacket>(GroupWriteRequest));
            ADD_FAILURE() << "sent";
        } catch (const vormek::access::PortOpenException& e) {
            EXPECT_NE(e.nested(), nullptr);
            EXPECT_EQ(e.nested() ? e.nested()->code() : 0, ending.faultCode);
            EXPECT_NE(e.displayText().find(ending.faultText), std::string::npos) << e.displayText();
        }
        EXPECT_EQ(lastErrorCode(*port), static_cast<unsigned int>(ending.faultCode));
        const std::string lastError = port->getProperty(vormek::connector::keys::LastErrorMessage).convert<std::string>();
        EXPECT_NE(lastError.find(ending.faultText), std::string::npos) << lastError;
        EXPECT_EQ(server.received(0x0422).size(), featureReads);
    }
}

// A feature request of a port that is not open, because its open failed or because it was closed,
// fails as the port's not being open, over UDP and TCP; nothing reaches the server.
TEST(TunnelingPortServer, FeatureRequestsOfAPortThatIsNotOpenFailAsNotOpen)
{
    const std::vector<std::pair<const char*, std::function<void(TunnelingPort&)>>> requests{
        {"read manufacturer code", [](TunnelingPort& p) { p.readManufacturerId(); }},
        {"write manufacturer code", [](TunnelingPort& p) { p.writeManufacturerId(0x00FA); }},
        {"read max APDU length", [](TunnelingPort& p) { p.readMaxApduLength(); }},
    };
    for (const unsigned int transport : {1u, 2u}) {
        for (const bool openFails : {true, false}) {
            SCOPED_TRACE(std::string(transport == 1 ? "UDP" : "TCP") + (openFails ? ", open failed" : ", closed"));
            KnxNetIpTestServer server;
            playTunnellingServer(server);
            auto port = tunnelingPortTo(server);
            port->setProperty(keys::TunnelingTransportProtocol, transport);
            if (openFails) {
                server.setConnectStatus(0x24);
                EXPECT_THROW(port->open(), vormek::access::NoMoreConnectionsException);
            } else {
                port->open();
                ASSERT_TRUE(port->isOpen());
                port->close();
            }
            ASSERT_FALSE(port->isOpen());
            const auto lastError = port->getProperty(vormek::connector::keys::LastErrorCode, 0u).convert<unsigned int>();
            const std::size_t features = server.received(0x0422).size() + server.received(0x0424).size();
            for (const auto& [name, request] : requests) {
                try {
                    request(*port);
                    ADD_FAILURE() << name;
                } catch (const Poco::Exception& e) {
                    EXPECT_NE(dynamic_cast<const vormek::access::PortOpenException*>(&e), nullptr)
                        << name << ": " << e.displayText();
                    EXPECT_EQ(e.code(), 0x1002) << name;
                }
            }
            EXPECT_EQ(port->getProperty(vormek::connector::keys::LastErrorCode, 0u).convert<unsigned int>(), lastError);
            EXPECT_EQ(server.received(0x0422).size() + server.received(0x0424).size(), features);
        }
    }
}

// A telegram waiting for its confirmation when the tunnel is closed in order (by the server, or by
// the port's own close) fails with the close, which is no error of the send: nothing of it is
// logged as one.
TEST(TunnelingPortServer, OrderlyCloseUnderAWaitingTelegramIsNoSendError)
{
    struct Case
    {
        const char* name;
        bool portCloses;
    };
    for (const Case& c : {Case{"the server closes the stream", false}, Case{"the port is closed", true}}) {
        SCOPED_TRACE(c.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        server.setTunnelingAnswer([](const Bytes&) { return std::nullopt; });  // no confirmation comes
        if (!c.portCloses)
            server.closeStreamOnReceiving(0x0420);
        LogCapture log(LogCapture::EveryLogger{}, Poco::Message::PRIO_INFORMATION);
        const auto port = openTcpPortTo(server);

        auto sending = std::async(std::launch::async,
                                  [&] { port->send(std::make_shared<KnxPacket>(GroupWriteRequest)); });
        if (c.portCloses) {
            ASSERT_TRUE(server.waitForReceived(0x0420, 1));
            port->close();
        }
        EXPECT_THROW(sending.get(), vormek::access::PortClosedException);
        EXPECT_EQ(log.count("Error in txImpl"), 0) << ::testing::PrintToString(log.texts());
    }
}
