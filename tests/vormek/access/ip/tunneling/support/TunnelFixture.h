// A tunnelling connector in front of the KNXnet/IP test server, with a probe on its events and
// telegrams and the short timings of the tests.
#pragma once

#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "support/TestEnvironment.h"
#include "support/knxnetip/KnxNetIpTestServer.h"
#include "KnxNetIpConnectorProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test::knxnetip {

// L_Data.req, group write 0/0/9 := 1.
inline const std::vector<unsigned char> GroupWrite{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x81};
// L_Data.ind, group write 0/0/9 := 0.
inline const std::vector<unsigned char> GroupInd{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x00, 0x09, 0x01, 0x00, 0x80};

// Drops the six header bytes of a received frame and keeps the body; the frame must hold at least
// six bytes.
inline std::vector<unsigned char> bodyOf(const KnxNetIpTestServer::Received& received)
{
    return {received.bytes.begin() + 6, received.bytes.end()};
}

class TunnelFixture : public ::testing::Test
{
protected:
    using Bytes = std::vector<unsigned char>;

    TunnelFixture() { configure(*tunnel); }

    // The probe is dropped first, so its signal connections end before close runs; a Poco
    // exception from close is swallowed so the destructor never throws.
    ~TunnelFixture() override
    {
        probe.reset();
        try {
            tunnel->close();
        } catch (const Poco::Exception&) {
        }
    }

    // Static so that a test can give a second connector the same short timings and core version
    // before opening it with openOn.
    static void configure(vormek::access::KnxNetIpConnector& connector)
    {
        connector.setTimings(shortTimings());
        connector.setCoreVersion(2);
    }

    void open(unsigned char protocol = 1) { openOn(*tunnel, protocol); }

    // The test server's host serves as both address arguments; protocol 1 connects to its UDP
    // port, any other value to its TCP port.
    void openOn(vormek::access::KnxNetIpConnector& connector, unsigned char protocol)
    {
        connector.openConnection(KnxNetIpTestServer::Host, KnxNetIpTestServer::Host,
                                 protocol == 1 ? server.udpPort() : server.tcpPort(), protocol, false);
    }

    void send(const Bytes& cemi) { tunnel->send(std::make_shared<vormek::access::KnxPacket>(cemi)); }

    KnxNetIpTestServer server;
    // Declared before probe because members are built in declaration order, and the probe connects
    // to the tunnel's signals in its constructor.
    std::shared_ptr<vormek::access::TunnelingConnector> tunnel = std::make_shared<vormek::access::TunnelingConnector>();
    std::unique_ptr<KnxNetIpConnectorProbe> probe = std::make_unique<KnxNetIpConnectorProbe>(*tunnel);
};

}  // namespace talvo::test::knxnetip
