#include "connector/WaitForPacket.h"

#include "utility/Timeout.h"

namespace vormek::connector {

PacketPtr waitForPacket(Connector& connector, unsigned int timeoutMs, const PacketPredicate& accept)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        try {
            PacketPtr packet = connector.receive(timeoutMs);
            if (packet && accept(packet))
                return packet;
        } catch (...) {
            // A failed or rejected receive only costs this round; the deadline decides.
        }
    }
    throw Poco::TimeoutException();
}

}  // namespace vormek::connector
