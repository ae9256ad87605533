// The APDU frames of the seven manufacturer-specific user message services, 10-bit APCI 0x2F8 + n
// for UserMessageManufacturer<n>, 2 bytes each; their content is not interpreted: "data" is byte 2
// to the end. 0x2FF has no frame.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(UserMessageManufacturer0)
VORMEK_APDU_FRAME(UserMessageManufacturer1)
VORMEK_APDU_FRAME(UserMessageManufacturer2)
VORMEK_APDU_FRAME(UserMessageManufacturer3)
VORMEK_APDU_FRAME(UserMessageManufacturer4)
VORMEK_APDU_FRAME(UserMessageManufacturer5)
VORMEK_APDU_FRAME(UserMessageManufacturer6)

}  // namespace vormek::frame::knx
