/*
 * Makes a plain Packet of length zero bytes and copies data into it only when data is non-null and
 * length is non-zero.
 */
#include "connector/PacketFactory.h"

namespace vormek::connector {

PacketFactory::~PacketFactory() = default;

PacketPtr PacketFactory::createPacket(const unsigned char* data, std::size_t length) {
    auto packet = std::make_shared<Packet>(length);
    if (data && length != 0)
        packet->fromBytes(data, length);
    return packet;
}

}  // namespace vormek::connector
