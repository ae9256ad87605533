// The APDU frames of the access control services (10-bit APCI):
//
//   AuthorizeRequest (0x3D1, 7 bytes)    "key" (bytes 3-6, high byte first); byte 2 is reserved
//   AuthorizeResponse (0x3D2, 3 bytes)   "level" (byte 2)
//   KeyWrite (0x3D3, 7 bytes)            "level" (byte 2), "key" (bytes 3-6)
//   KeyResponse (0x3D4, 3 bytes)         "level" (byte 2)
//
// The keys are secrets that the bus monitor shows only masked: they are listed in SecretFields.h.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(AuthorizeRequest)
VORMEK_APDU_FRAME(AuthorizeResponse)
VORMEK_APDU_FRAME(KeyWrite)
VORMEK_APDU_FRAME(KeyResponse)

}  // namespace vormek::frame::knx
