// The KNXnet/IP test server playing a tunnelling server, and a tunnelling port in front of it, for
// the tests of the tunnelling port and of what runs on it.
#pragma once

#include "access/ip/tunneling/TunnelingPort.h"
#include "support/knxnetip/KnxNetIpTestServer.h"

#include <memory>
#include <vector>

namespace talvo::test::knxnetip {

inline constexpr unsigned char TunnelChannel = 1;
inline constexpr unsigned char ManagementChannel = 2;
inline constexpr unsigned short TunnelAddress = 0x1105;
inline constexpr unsigned short KnxNetIpObject = 11;
inline constexpr unsigned char PidAdditionalAddresses = 53;

// A KNXnet/IP server with tunnelling version 2 (or 1): it describes itself (core, device
// management and tunnelling of that version; version 2 also with the extended description of one
// tunnelling slot 1.1.5), gives the tunnel channel 1 and address 1.1.5 and the management
// connection channel 2, answers feature reads outside its table with void data, confirms
// L_Data.req with a positive L_Data.con and serves local reads and writes of the additional
// individual addresses (all other properties are refused). It announces a data endpoint other than
// its own: the client answers to the address it asked.
void playTunnellingServer(KnxNetIpTestServer& server, unsigned char version = 2);
// The server's additional individual addresses (object 11, property 53) in its property table.
void setAdditionalAddresses(KnxNetIpTestServer& server, const std::vector<unsigned short>& addresses);

// The connection timings of tunnelingPortTo: a short connect wait and no heartbeat.
vormek::access::KnxNetIpTimings tunnelTimings();

// A tunnelling port to the server over UDP, with short description and connect waits (a server
// that does not answer is given up soon) and no heartbeat during a test.
std::shared_ptr<vormek::access::TunnelingPort> tunnelingPortTo(const KnxNetIpTestServer& server);
// The same settings on a port of the caller's making (one of a test's own class).
void aimAtServer(vormek::access::TunnelingPort& port, const KnxNetIpTestServer& server);

}  // namespace talvo::test::knxnetip
