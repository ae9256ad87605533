/*
 * Builds the two kinds of queue item: a packet item keeps its direction with event 0, and an event
 * item has no packet.
 */
#include "connector/PacketNotification.h"

namespace vormek::connector {

PacketNotification::PacketNotification(PacketPtr packet, int direction)
    : _isEvent(false), _event(0), _direction(direction), _packet(std::move(packet)) {}

PacketNotification::PacketNotification(unsigned int event) : _isEvent(true), _event(event), _direction(0) {}

}  // namespace vormek::connector
