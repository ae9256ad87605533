/*
 * Scripts the generic KNXnet/IP test server into a tunnelling server and aims tunnelling ports at
 * it. playTunnellingServer fixes the answer to a description request and, from version 2 on, to an
 * extended search. It also sets the channels, the tunnel address, the announced endpoint and the
 * answer to tunnelling requests, and then publishes an empty list of additional addresses.
 * aimAtServer gives a port the host, the server's UDP port, the interface, UDP transport and the
 * short timings of tunnelTimings. tunnelingPortTo does the same on a new port.
 */
#include "support/knxnetip/TunnellingServer.h"

#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "support/knxnetip/KnxNetIpBytes.h"

#include <optional>
#include <string>

namespace talvo::test::knxnetip {

namespace keys = vormek::access::keys;
namespace kip = talvo::test::ipbytes;
using Bytes = std::vector<unsigned char>;

void playTunnellingServer(KnxNetIpTestServer& server, unsigned char version)
{
    kip::DeviceInfo info;
    // Carries the version in the device name, e.g. "scripted-v2".
    info.name = "scripted-v" + std::to_string(version);
    server.setFixedAnswer(0x0203, {kip::descriptionResponse(info, {{2, version}, {3, version}, {4, version}})});
    // A version-1 server gets no fixed answer to extended searches.
    if (version >= 2)
        server.setFixedAnswer(0x020B, {kip::extendedSearchResponse(kip::concat(
                                          {kip::deviceInfoDib(info), kip::familiesDib(0x02, {{2, 2}, {3, 2}, {4, 2}}),
                                           kip::extendedDeviceInfoDib(0x00, 254, 0x091A),
                                           kip::tunnellingInfoDib(254, {{TunnelAddress, 0x0005}})}))});
    server.setFixedChannel(0x04, TunnelChannel);
    server.setFixedChannel(0x03, ManagementChannel);
    server.setTunnelAddress(TunnelAddress);
    server.setUnknownFeatureReturnCode(0xF8);
    server.setAnnouncedEndpoint(kip::hpai({127, 0, 0, 1}, 3671));
    server.setTunnelingAnswer([](const Bytes& cemi) -> std::optional<Bytes> {
        // An empty cEMI, or one whose first byte is not 0x11, gets no answer.
        if (cemi.empty() || cemi[0] != 0x11)
            return std::nullopt;
        // The answer is the request with only its first byte replaced: 11 00 … becomes 2E 00 … .
        Bytes confirmation = cemi;
        confirmation[0] = 0x2E;
        return confirmation;
    });
    // The property therefore exists, empty, from the start.
    setAdditionalAddresses(server, {});
}

void setAdditionalAddresses(KnxNetIpTestServer& server, const std::vector<unsigned short>& addresses)
{
    Bytes elements;
    // Each address becomes two big-endian bytes: 0x1105 gives 11 05.
    for (const unsigned short address : addresses)
        elements.insert(elements.end(), {static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)});
    server.setLocalProperty(KnxNetIpObject, PidAdditionalAddresses, 2, elements);
}

vormek::access::KnxNetIpTimings tunnelTimings()
{
    vormek::access::KnxNetIpTimings timings;
    // Short, so a server that does not answer is given up quickly.
    timings.connectResponseMs = 300;
    timings.heartbeatTickMs = 600000;  // no heartbeat changes the bus state during a test
    return timings;
}

std::shared_ptr<vormek::access::TunnelingPort> tunnelingPortTo(const KnxNetIpTestServer& server)
{
    auto port = std::make_shared<vormek::access::TunnelingPort>();
    aimAtServer(*port, server);
    return port;
}

void aimAtServer(vormek::access::TunnelingPort& port, const KnxNetIpTestServer& server)
{
    port.setIpAddress(KnxNetIpTestServer::Host);
    port.setServerPort(server.udpPort());
    // The local interface is the same host the server listens on.
    port.setProperty(keys::NetworkInterface, KnxNetIpTestServer::Host);
    // The server offers TCP too; a test that wants it says so.
    port.setProperty(keys::TunnelingTransportProtocol, 1u);
    port.setDescriptionResponseTimeout(300);
    // Overwrites the port's timings with the short connect wait and the near-idle heartbeat tick.
    port.setConnectionTimings(tunnelTimings());
}

}  // namespace talvo::test::knxnetip
