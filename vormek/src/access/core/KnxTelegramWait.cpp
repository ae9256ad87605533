/*
 * Builds every wait on one generic wait. A confirmation wait makes an expected telegram of its
 * type and wraps it with the queue in a telegram receiver. That receiver is then handed to the
 * receive-until-match loop of waitForMatchingKnxPacket, whose result is returned.
 */
#include "access/core/KnxTelegramWait.h"

#include "knx/Telegrams.h"

namespace vormek::access {

KnxPacket::Ptr waitForKnxPacket(knx::TelegramReceiver& receiver, unsigned int timeoutMs)
{
    return waitForMatchingKnxPacket(receiver, timeoutMs);
}

KnxPacket::Ptr waitForKnxPacket(connector::ScopedQueueConnectorRxQueue& queue, knx::AbstractFormatter& expected,
                                unsigned int timeoutMs)
{
    knx::TelegramReceiver receiver(queue, expected);
    return waitForKnxPacket(receiver, timeoutMs);
}

KnxPacket::Ptr waitForLDataCon(connector::ScopedQueueConnectorRxQueue& queue, unsigned int timeoutMs)
{
    knx::cemi::L_Data_Con confirmation;
    return waitForKnxPacket(queue, confirmation, timeoutMs);
}

KnxPacket::Ptr waitForLRawCon(connector::ScopedQueueConnectorRxQueue& queue, unsigned int timeoutMs)
{
    knx::L_Raw_Con confirmation;
    return waitForKnxPacket(queue, confirmation, timeoutMs);
}

}  // namespace vormek::access
