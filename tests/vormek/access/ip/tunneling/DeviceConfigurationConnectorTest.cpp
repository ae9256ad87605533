// The device management connection: its connect request, refusal, idle close and reconnect,
// and the delivery of the server's answers.
#include "access/core/Exception.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "support/TunnelFixture.h"

using namespace vormek::access;
using namespace talvo::test::knxnetip;
using talvo::test::toHex;

namespace {

// M_PropRead.req of the interface's object 11, property 53, one element from 1, and its answer.
const std::vector<unsigned char> PropRead{0xFC, 0x00, 0x0B, 0x01, 0x35, 0x10, 0x01};
// The answer keeps the request's bytes after its first byte and appends two more.
const std::vector<unsigned char> PropReadCon{0xFB, 0x00, 0x0B, 0x01, 0x35, 0x10, 0x01, 0x00, 0x02};

class DeviceConfigurationConnectorTest : public ::testing::Test
{
protected:
    DeviceConfigurationConnectorTest()
    {
        configure();
        // Only an exact match with PropRead gets PropReadCon; any other cEMI gets std::nullopt
        // from this function.
        server.setDeviceConfigurationAnswer([](const std::vector<unsigned char>& cemi) {
            return cemi == PropRead ? std::optional(PropReadCon) : std::nullopt;
        });
    }
    // The probe refers to management, so it is dropped first. A Poco::Exception from close is
    // swallowed, because a destructor that throws would end the program.
    ~DeviceConfigurationConnectorTest() override
    {
        probe.reset();
        try {
            management->close();
        } catch (const Poco::Exception&) {
        }
    }
    void configure()
    {
        management->setTimings(shortTimings());
        management->setCoreVersion(2);
    }
    void open()
    {
        management->openConnection(KnxNetIpTestServer::Host, KnxNetIpTestServer::Host, server.udpPort(), 1, false);
    }
    void send(const std::vector<unsigned char>& cemi)
    {
        management->send(std::make_shared<KnxPacket>(cemi));
    }

    KnxNetIpTestServer server;
    std::shared_ptr<DeviceConfigurationConnector> management = std::make_shared<DeviceConfigurationConnector>(true);
    std::unique_ptr<KnxNetIpConnectorProbe> probe = std::make_unique<KnxNetIpConnectorProbe>(*management);
};

}  // namespace

TEST_F(DeviceConfigurationConnectorTest, IdleConnectionClosesItselfAndTheNextSendReconnects)
{
    open();
    // This is the first CONNECT_REQUEST (0x0205). Its header holds version 0x10, service 0x0205
    // and a total of 0x0018, which is 24 bytes.
    const std::string hex = toHex(server.received(0x0205).at(0).bytes);
    EXPECT_EQ(hex.substr(0, 12), "061002050018");
    EXPECT_EQ(hex.substr(hex.size() - 4), "0203");

    // Left idle after open, the connection ends by itself. A DISCONNECT_REQUEST (0x0209) reaches
    // the server, and the connector stays open but unconnected.
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
    EXPECT_TRUE(server.waitForReceived(0x0209, 1));
    EXPECT_FALSE(management->isConnected());
    EXPECT_TRUE(management->isOpen());

    probe->clear();
    send(PropRead);
    EXPECT_TRUE(probe->waitForEvents({1, 2}));
    // Two CONNECT_REQUESTs: the one from open and the one the send made to reconnect.
    EXPECT_EQ(server.received(0x0205).size(), 2u);
    const auto requests = server.received(0x0310);
    ASSERT_EQ(requests.size(), 1u);
    // Total 0x0011 = 17: the 6 header bytes, the 4-byte connection header 04 08 00 00 and the 7
    // cEMI bytes.
    EXPECT_EQ(toHex(requests[0].bytes), "061003100011040800" "00" + toHex(PropRead));
    ASSERT_TRUE(probe->waitForTelegrams(1));
    EXPECT_EQ(probe->telegrams()[0], PropReadCon);
    EXPECT_TRUE(server.waitForReceived(0x0311, 1));
    // The acknowledgement is only header plus connection header, 10 bytes, echoing 08 and 00 from
    // the request.
    EXPECT_EQ(toHex(server.received(0x0311)[0].bytes), "06100311000a04080000");
    // The answered connection, left alone, closes again.
    EXPECT_TRUE(probe->waitForEvents({3, 5, 4}));
}

TEST_F(DeviceConfigurationConnectorTest, RefusalForWantOfConnectionsMeansManagementIsAlreadyOpen)
{
    // The test server's refusal status picks the exception: 0x24 gives
    // DeviceManagementAlreadyOpenException with code 0x1011, and 0x22 gives
    // ConnectionTypeException.
    server.setConnectStatus(0x24);
    try {
        open();
        ADD_FAILURE() << "no exception";
    } catch (const DeviceManagementAlreadyOpenException& e) {
        EXPECT_EQ(e.code(), 0x1011);
    }
    server.setConnectStatus(0x22);
    EXPECT_THROW(open(), ConnectionTypeException);
}
