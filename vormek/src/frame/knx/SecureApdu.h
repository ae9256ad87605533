// The APDU of the secure application service (APCI 0x3F1):
//
//   bytes 0-1            TPCI bits and APCI
//   byte 2               security control field
//   bytes 3-8            sequence number
//   byte 9 .. size - 5   secured data (may be empty)
//   last 4 bytes         message authentication code
//
// The frame factory builds it for display; the routing port builds it over a telegram it sends and
// reads the whole security control field through the byte access.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

class SecureApdu : public AbstractProtocolFrame {
public:
    static constexpr unsigned short apci = 0x3F1;
    static constexpr std::size_t minimumSize = 13;

    // BufferTooSmallException (0x7002) below 13 bytes.
    SecureApdu(const unsigned char* data, std::size_t length, bool view);

    void init() override;
    // "scf" holds only the three low bits of the security control field.
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
