// The ways a tunnel to the KNXnet/IP test server ends without the port's doing, each with the end
// the port keeps (its exception's code and what it says of why), and a tunnelling port
// set up for each: for the tests of the port and of the services that run on it. Used on the test's
// own thread; the server it arms runs its own.
#pragma once

#include "access/ip/tunneling/TunnelingPort.h"
#include "support/knxnetip/KnxNetIpTestServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvo::test::knxnetip {

// A frame of the server's stream that makes the stream untrustworthy: a total length that no frame
// of a tunnel can have, one 10 bytes longer than the frame, a header whose header length is not 6.
struct StreamFault
{
    const char* name;
    // Spoils the server's next outgoing frame.
    std::function<void(KnxNetIpTestServer&)> arm;
};

const std::vector<StreamFault>& streamFaults();

// How a tunnel can end by itself: a corrupt stream, the server's orderly close of its stream, its
// DISCONNECT_REQUEST, a heartbeat answered with an error status, a heartbeat unanswered.
struct TunnelEnd
{
    std::string name;
    // 1 UDP, 2 TCP.
    unsigned int transport;
    // The heartbeat runs on every tick of 50 ms, with a wait of 100 ms per state request.
    bool heartbeat;
    // Makes the server end the tunnel.
    std::function<void(KnxNetIpTestServer&)> end;
    int faultCode;
    // Why the tunnel ended, as the end tells it: the start of its display text, or of its message
    // where the end is the port's close (PortClosedException), whose name says only that.
    std::string faultText;
};

std::vector<TunnelEnd> tunnelEnds();

// Sets a port up for the server as the end needs it: its transport, over TCP a confirmation
// time-out beyond any wait of a test, the heartbeat where the end comes from it.
void aimAtServerFor(vormek::access::TunnelingPort& port, const KnxNetIpTestServer& server, const TunnelEnd& end);

// A port so set up (not yet open), of the class given.
template <typename Port = vormek::access::TunnelingPort>
std::shared_ptr<Port> tunnelingPortFor(const KnxNetIpTestServer& server, const TunnelEnd& end)
{
    auto port = std::make_shared<Port>();
    aimAtServerFor(*port, server, end);
    return port;
}

}  // namespace talvo::test::knxnetip
