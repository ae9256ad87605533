// The APDU frames of the network parameter services (10-bit APCI, 5 bytes each):
//
//   NetworkParameterRead (0x3DA)       "object_type" (bytes 2-3), "pid" (byte 4), "test_info" (byte 5 on)
//   NetworkParameterResponse (0x3DB)   the same with the tail as "test_info_response"
//   NetworkParameterWrite (0x3E4)      as the read; the tail is the value
//
// The system network parameter services (0x1C8 to 0x1CA) have frames of their own
// (SystemNetworkParameter.h).
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(NetworkParameterRead)
VORMEK_APDU_FRAME(NetworkParameterResponse)
VORMEK_APDU_FRAME(NetworkParameterWrite)

}  // namespace vormek::frame::knx
