// PacketNotification: one item of a NotificationQueue, either a connector event code or a shared
// packet with its direction. Always held by std::shared_ptr; the packet's bytes are never copied.
#pragma once

#include "connector/Packet.h"

#include <memory>

namespace vormek::connector {

class PacketNotification {
public:
    using Ptr = std::shared_ptr<PacketNotification>;

    // A packet with its direction (0 received, 1 sent); the event code is 0.
    PacketNotification(PacketPtr packet, int direction);
    // An event code; no packet, direction 0.
    explicit PacketNotification(unsigned int event);

    bool isEvent() const { return _isEvent; }
    unsigned int getEvent() const { return _event; }
    int getDirection() const { return _direction; }
    PacketPtr getPacket() const { return _packet; }

private:
    bool _isEvent;
    unsigned int _event;
    int _direction;
    PacketPtr _packet;
};

}  // namespace vormek::connector
