// The APDU frames of the group property value services (10-bit APCI, 6 bytes each), which name the
// object by type and instance:
//
//   GroupPropValueRead (0x3E8)         "object_type" (bytes 2-3), "object_instance" (byte 4),
//                                      "property_id" (byte 5)
//   GroupPropValueResponse (0x3E9)     the same, then "data" (byte 6 to the end)
//   GroupPropValueWrite (0x3EA)        as the response
//   GroupPropValueInfoReport (0x3EB)   as the response
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(GroupPropValueRead)
VORMEK_APDU_FRAME(GroupPropValueResponse)
VORMEK_APDU_FRAME(GroupPropValueWrite)
VORMEK_APDU_FRAME(GroupPropValueInfoReport)

}  // namespace vormek::frame::knx
