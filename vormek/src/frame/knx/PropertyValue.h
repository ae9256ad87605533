// The APDU frames of the property value and property description services (10-bit APCI), which
// address a property by interface object index:
//
//   PropertyValueRead (0x3D5, 6 bytes)        "object_index" (byte 2), "property_id" (byte 3),
//   PropertyValueResponse (0x3D6, 6 bytes)      "nr_of_elem" (byte 4 bits 7-4), "start_index"
//   PropertyValueWrite (0x3D7, 6 bytes)         (byte 4 bits 3-0, byte 5); response and write add
//                                               "data" (byte 6 to the end)
//   PropertyDescriptionRead (0x3D8, 5 bytes)  "object_index", "property_id", "property_index" (byte 4)
//   PropertyDescriptionResponse (0x3D9, 9)    the same, then "write_enabled" (byte 5 bit 7), "type"
//                                               (byte 5 bits 5-0), "max_nr_of_elem" (byte 6 bits
//                                               3-0, byte 7), "read_level_access" (byte 8 bits
//                                               7-4), "write_level_access" (byte 8 bits 3-0)
//
// init of the three value frames also sets one element from start index 1.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(PropertyValueRead)
VORMEK_APDU_FRAME(PropertyValueResponse)
VORMEK_APDU_FRAME(PropertyValueWrite)
VORMEK_APDU_FRAME(PropertyDescriptionRead)
VORMEK_APDU_FRAME(PropertyDescriptionResponse)

}  // namespace vormek::frame::knx
