// The APDU frames of the group value services (4-bit APCI): A_GroupValue_Read (0x0), _Response
// (0x1) and _Write (0x2). The response and the write come in two forms, which the frame factory
// tells apart by length: the short form (2 bytes) carries its value in the six data bits of byte 1,
// the long form in the bytes from byte 2 on.
//
//   GroupValueRead                             "apci"
//   GroupValueResponseShort, GroupValueWriteShort   "apci", "data" (byte 1 AND 0x3F)
//   GroupValueResponse, GroupValueWrite        "apci", "data" (bytes 2 to the end)
//
// All need 2 bytes; init writes the APCI only and keeps the six data bits.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(GroupValueRead)
VORMEK_APDU_FRAME(GroupValueResponse)
VORMEK_APDU_FRAME(GroupValueResponseShort)
VORMEK_APDU_FRAME(GroupValueWrite)
VORMEK_APDU_FRAME(GroupValueWriteShort)

}  // namespace vormek::frame::knx
