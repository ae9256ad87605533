// The APDU frames of the extended memory services (10-bit APCI, 24-bit addresses, 6 bytes each):
//
//   MemoryExtWrite (0x1FB)           "number" (byte 2), "address" (bytes 3-5), "data" (byte 6 on)
//   MemoryExtWriteResponse (0x1FC)   "return_code" (byte 2), "address", "data"
//   MemoryExtRead (0x1FD)            "number", "address"
//   MemoryExtReadResponse (0x1FE)    "return_code", "address", "data"
//
// init sets a count of 1 in the read and the write and return code 0 in the responses.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(MemoryExtWrite)
VORMEK_APDU_FRAME(MemoryExtWriteResponse)
VORMEK_APDU_FRAME(MemoryExtRead)
VORMEK_APDU_FRAME(MemoryExtReadResponse)

}  // namespace vormek::frame::knx
