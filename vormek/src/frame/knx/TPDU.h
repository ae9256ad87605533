// One-octet sub-frame over the TPCI octet of a cEMI data telegram, split into its bit fields. The
// LPDU and the cEMI bus-monitor frame point it at an octet of their own bytes and merge its
// description under "tpdu".
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

// TPCI octet: bit 7 data/control flag, bit 6 numbered, bits 5-2 sequence number, bits 1-0 the
// control code of a control TPDU (for a data TPDU: APCI bits 9-8).
class TPDU : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 1;

    TPDU();
    TPDU(const unsigned char* data, std::size_t length, bool view);

    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
