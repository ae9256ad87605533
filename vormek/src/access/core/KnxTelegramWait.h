// The waits for an interface's answer on a scoped receive queue that an exchange bound to a KNX
// port before it sent: the receive-until-match loop over a telegram receiver, used by local device
// management, and the waits for the local confirmation of a sent telegram, used by the KNX port.
#pragma once

#include "access/core/AccessPacket.h"
#include "knx/TelegramReceiver.h"

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::access {

// The first packet that the receiver's expected telegram decodes validly and that is a KnxPacket.
// Each receive is given the whole time-out; the queue's Poco::TimeoutException ends the wait at
// once when it stays silent, and Poco::TimeoutException follows the expiry of the time-out.
KnxPacket::Ptr waitForKnxPacket(knx::TelegramReceiver& receiver, unsigned int timeoutMs);
// The same over a receiver made for the queue and the expected telegram, which keeps the values
// of the matching packet.
KnxPacket::Ptr waitForKnxPacket(connector::ScopedQueueConnectorRxQueue& queue, knx::AbstractFormatter& expected,
                                unsigned int timeoutMs);

// The next L_Data.con (0x2E) or L_Raw.con (0x2F) on the queue; Poco::TimeoutException when none.
KnxPacket::Ptr waitForLDataCon(connector::ScopedQueueConnectorRxQueue& queue, unsigned int timeoutMs);
KnxPacket::Ptr waitForLRawCon(connector::ScopedQueueConnectorRxQueue& queue, unsigned int timeoutMs);

}  // namespace vormek::access
