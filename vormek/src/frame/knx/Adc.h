// The APDU frames of the analog-to-digital converter services (4-bit APCI; the channel is in the
// six data bits of byte 1):
//
//   ADCRead (0x6, 3 bytes)       "channel_nr" (with the names of channels 0 to 7), "read_count" (byte 2)
//   ADCResponse (0x7, 5 bytes)   the same, then "sum" (bytes 3-4)
//
// Only channels 0 to 7 keep the 4-bit code (ApciLookup.h): the factory builds these frames for them
// alone. init writes the APCI and keeps the channel.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(ADCRead)
VORMEK_APDU_FRAME(ADCResponse)

}  // namespace vormek::frame::knx
