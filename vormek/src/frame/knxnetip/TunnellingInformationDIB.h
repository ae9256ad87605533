// The tunnelling information block (type 7) of extended search responses: the maximal APDU
// length, then one 4-byte slot (individual address, status) per tunnelling connection.
#pragma once

#include "frame/knxnetip/DIB.h"

#include <vector>

namespace vormek::frame::knxnetip {

// One tunnelling slot: individual address and status.
class TunnellingSlot : public AbstractProtocolFrame {
public:
    static constexpr std::size_t Size = 4;

    // BufferTooSmallException below 4 bytes.
    TunnellingSlot(unsigned char* data, std::size_t length, bool view);

    unsigned short getIndividualAddress() const;
    unsigned short getStatus() const;

    void toProperties(utility::PropertyCollection& properties) const override;
};

class TunnellingInformationDIB : public DIB {
public:
    static constexpr std::size_t MinimumSize = 4;

    // BufferTooSmallException below 4 bytes.
    TunnellingInformationDIB(unsigned char* data, std::size_t length, bool view);

    unsigned short getMaximalApduLength() const;
    // One view per whole slot from byte 4 up to the length byte (a remainder is ignored); the
    // views share this block's bytes. OutOfBoundsException when the length byte lies beyond the
    // block's bytes or below 4.
    std::vector<TunnellingSlot> getTunnellingSlots() const;

    void init() override;
};

}  // namespace vormek::frame::knxnetip
