// acceptReceivedPacket: whether a telegram that a KNX port received is meant for this port. On a
// port whose media types do not include RF every telegram is accepted; on an RF port the telegram
// must pass the port's RF domain address filter, and an L_Data.ind addressed to an individual
// address must be addressed to the port's own. The link layer (ll/LinkLayer.h) applies it to every
// telegram it receives, the link-layer adapter to every packet of its source.
#pragma once

#include "connector/Connector.h"

namespace vormek::kernel {

// The port's settings are read from its properties ("knx.media_types", "knx.rf_domain_address",
// "knx.individual_address"); an RF port without a byte-vector domain address makes it throw
// (Poco::InvalidAccessException, Poco::BadCastException or Poco::NotFoundException).
bool acceptReceivedPacket(const connector::PacketPtr& packet, const connector::Connector* port);

}  // namespace vormek::kernel
