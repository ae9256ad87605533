/*
 * Matches each received packet against the expected telegrams by decoding it into each one in
 * turn. Every telegram tried before the winner has also been decoded from these bytes, so only the
 * winner's values belong to a valid decoding.
 */
#include "knx/TelegramReceiver.h"

#include "connector/QueueConnector.h"

#include <exception>

namespace vormek::knx {

namespace {

// Whether the telegram takes the bytes as a valid decoding; a decoding that throws is no match.
bool matches(AbstractFormatter& telegram, const std::vector<unsigned char>& bytes)
{
    try {
        telegram.decode(bytes);
        return telegram.isValid();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TelegramReceiver::TelegramReceiver(connector::ScopedQueueConnectorRxQueue& queue, AbstractFormatter& expected)
    : _queue(queue)
    , _expected{&expected}
{
}

TelegramReceiver::TelegramReceiver(connector::ScopedQueueConnectorRxQueue& queue,
                                   std::vector<AbstractFormatter*> expected)
    : _queue(queue)
    , _expected(std::move(expected))
{
}

connector::PacketPtr TelegramReceiver::receiveAny(unsigned long timeoutMs)
{
    connector::PacketPtr packet = _queue.receive(timeoutMs);
    // The bytes stay owned by the packet, which is the object handed back on a match.
    const std::vector<unsigned char>& bytes = static_cast<const connector::Packet&>(*packet).getBuffer();
    for (AbstractFormatter* telegram : _expected) {
        if (matches(*telegram, bytes))
            return packet;
    }
    return {};
}

connector::PacketPtr TelegramReceiver::receive(unsigned long timeoutMs)
{
    return receiveAny(timeoutMs);
}

}  // namespace vormek::knx
