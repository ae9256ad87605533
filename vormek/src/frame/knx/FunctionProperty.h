// The APDU frames of the function property services (10-bit APCI), addressed by object index:
//
//   FunctionPropertyCommand (0x2C7, 4 bytes)                 "object_index", "property_id", "data" (byte 4 on)
//   FunctionPropertyStateRead (0x2C8, 4 bytes)               as the command
//   FunctionPropertyStateResponse (0x2C9, 5 bytes)           "object_index", "property_id",
//                                                            "return_code" (byte 4), "data" (byte 5 on)
//   FunctionPropertyStateResponse_Negative (0x2C9, 4 bytes)  "object_index", "property_id"
//
// The two responses share their APCI; the factory tells them apart by length (5 bytes or more is
// the positive one).
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(FunctionPropertyCommand)
VORMEK_APDU_FRAME(FunctionPropertyStateRead)
VORMEK_APDU_FRAME(FunctionPropertyStateResponse)
VORMEK_APDU_FRAME(FunctionPropertyStateResponse_Negative)

}  // namespace vormek::frame::knx
