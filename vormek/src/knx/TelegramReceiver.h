// The wait for the answer of one request/response exchange with a KNX interface. A receiver is
// made on the stack over the scoped receive queue that the exchange bound to its port before it
// sent, and over the telegrams it expects (not owned). Each receive takes the next packet from the
// queue and returns it when one of the expected telegrams decodes it as valid; that telegram then
// holds the decoded values for the caller. A packet that matches nothing is dropped (empty
// result); the callers loop with a deadline of their own (access::waitForKnxPacket).
#pragma once

#include "connector/Packet.h"
#include "knx/AbstractFormatter.h"

#include <vector>

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::knx {

class TelegramReceiver
{
public:
    TelegramReceiver(connector::ScopedQueueConnectorRxQueue& queue, AbstractFormatter& expected);
    // The telegrams are tried in list order; the first valid decoding wins.
    TelegramReceiver(connector::ScopedQueueConnectorRxQueue& queue, std::vector<AbstractFormatter*> expected);

    TelegramReceiver(const TelegramReceiver&) = delete;
    TelegramReceiver& operator=(const TelegramReceiver&) = delete;

    // The next packet when one of the expected telegrams decodes it validly, else an empty pointer.
    // The queue's Poco::TimeoutException passes through when nothing arrives in time.
    connector::PacketPtr receiveAny(unsigned long timeoutMs);
    // The same, as callers over a single expected telegram name it.
    connector::PacketPtr receive(unsigned long timeoutMs);

private:
    connector::ScopedQueueConnectorRxQueue& _queue;
    std::vector<AbstractFormatter*> _expected;
};

}  // namespace vormek::knx
