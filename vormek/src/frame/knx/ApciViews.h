// Generic views of the APCI of any application PDU: APCILong reads the 10-bit code, APCIShort the
// 4-bit code of the short services with the six data bits that share byte 1. The APCI lookup
// (ApciLookup.h) decides with both which code names an APDU's service.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

class APCILong : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;

    // BufferTooSmallException (0x7002) below 2 bytes; the APCI in the bytes is not tested.
    APCILong(const unsigned char* data, std::size_t length, bool view);

    // (byte 0 AND 0x03) * 256 + byte 1.
    unsigned short getApci() const;

    // Writes APCI 0; the TPCI bits stay.
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

class APCIShort : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;

    APCIShort(const unsigned char* data, std::size_t length, bool view);

    // (byte 0 AND 0x03) * 4 + (byte 1 >> 6).
    unsigned short getApci() const;

    // Writes the 4-bit APCI 0; the TPCI bits and the six data bits stay.
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
