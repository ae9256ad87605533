// waitForPacket: receive from a connector until a packet is accepted or the time-out runs out.
//
// The loop of every request/response exchange that waits on a connector (usually a
// ScopedQueueConnectorRxQueue bound to a port before the request went out): the USB port's
// device-feature reads, the KNXnet/IP transport layers and the service port use it.
#pragma once

#include "connector/Connector.h"

#include <functional>

namespace vormek::connector {

using PacketPredicate = std::function<bool(const PacketPtr&)>;

// Returns the first received packet that accept approves. Each receive is given the whole
// time-out, so the call can take up to about twice timeoutMs. Every exception on the way (the
// receive's own time-out, a connector error, one thrown by accept) is swallowed; the only way out
// besides an accepted packet is Poco::TimeoutException once the time-out has expired.
PacketPtr waitForPacket(Connector& connector, unsigned int timeoutMs, const PacketPredicate& accept);

}  // namespace vormek::connector
