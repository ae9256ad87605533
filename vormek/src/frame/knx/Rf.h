// A KNX radio frame as a radio interface hands it over inside a cEMI bus-monitor message (the
// bytes behind the additional information), for display. It is shown by re-packing it into the
// bus-monitor form of a twisted-pair extended data frame (toBusmonitor), with the radio fields
// (RF-Info, serial number or domain address, link-layer frame number) moved into a radio
// additional-information entry, so that both media share the description keys of Busmonitor.h.
//
//   0 length (without itself and the CRCs)   1 C-field 0x44   2 escape 0xFF   3 RF-Info
//   4 serial number or domain address (6)    10 CRC (2)
//   12 control (bits 3-0 extended frame format)   13 source (2)   15 destination (2)
//   17 bits 7-4 address type and hop count, bits 3-1 LFN, bit 0 system-broadcast bit
//   18 TPCI and APDU; every block of up to 16 data bytes from offset 12 on ends with a CRC (2)
//
// CRCs are removed, never verified. A plain value; one thread at a time.
#pragma once

#include "frame/knx/Busmonitor.h"

namespace vormek::frame::knx {

class Rf : public AbstractProtocolFrame {
public:
    // Over a frame of any length; isValid tells whether it is one.
    Rf(const unsigned char* data, std::size_t length, bool view);

    // At least 12 bytes, a length byte that fits the size and its blocks, C-field 0x44 and escape
    // 0xFF.
    bool isValid() const override;
    // The owned bus-monitor message 10 0A <radio entry> <control 1> <control 2> <source>
    // <destination> <length> <TPCI> <APDU> FF. OutOfBoundsException (0x7001) when the frame is too
    // short to hold the header of its second block (fewer than 21 bytes).
    Busmonitor toBusmonitor() const;
    // The re-packed frame's description, its control field 1 in full under "control_field_1", and
    // this frame's own "frame.data" and "frame.size".
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
