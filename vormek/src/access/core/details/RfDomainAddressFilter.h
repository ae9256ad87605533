// RfDomainAddressFilter: decides whether a telegram received by a KNX RF interface belongs to the
// port's own RF domain. The KNX port's receive path asks it for every received packet while the
// interface's medium is RF and "knx.filter_rf_domain_address" is on; telegrams of other domains
// are then kept from the port's listeners and stack.
//
// System broadcasts always pass (their RF field carries the sender's serial number), and so does
// every telegram that is not an L_Data.ind or carries no valid RF entry as its first
// additional-information item. Stateless; safe on any thread.
#pragma once

#include "access/core/AccessPacket.h"

#include <vector>

namespace vormek::access {

class RfDomainAddressFilter
{
public:
    // true = pass the telegram on. A telegram that cannot be decoded passes after a warning.
    static bool filter(const KnxPacket& packet, const std::vector<unsigned char>& domainAddress);
};

}  // namespace vormek::access
