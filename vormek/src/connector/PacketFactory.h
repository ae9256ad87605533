// PacketFactory: makes the plain packets of a connector (Connector::createPacket).
#pragma once

#include "connector/Packet.h"

#include <cstddef>
#include <memory>

namespace vormek::connector {

class PacketFactory {
public:
    using Ptr = std::shared_ptr<PacketFactory>;

    virtual ~PacketFactory();
    // length zero bytes, filled from data when data is set and length is not zero.
    virtual PacketPtr createPacket(const unsigned char* data, std::size_t length);
};

}  // namespace vormek::connector
