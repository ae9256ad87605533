// One-octet sub-frame over the length octet of a cEMI data telegram (the number of octets after the
// TPCI octet). The LPDU, the cEMI transport frame and the cEMI bus-monitor frame point it at an
// octet of their own bytes and merge its description under "npdu"; TPDU (TPDU.h) is its
// neighbour over the TPCI octet.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

class NPDU : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 1;

    // One owned zero octet.
    NPDU();
    // BufferTooSmallException (0x7002) for no octet.
    NPDU(const unsigned char* data, std::size_t length, bool view);

    // "length": the whole octet.
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
