// The APDU frames of the memory services:
//
//   MemoryRead (0x8, 4 bytes)             "number" (byte 1 bits 5-0), "address" (bytes 2-3)
//   MemoryResponse (0x9, 4 bytes)         the same, then "data" (byte 4 to the end)
//   MemoryWrite (0xA, 4 bytes)            as the response
//   MemoryBitWrite (0x3D0, 5 bytes)       "number" (byte 2), "address" (bytes 3-4), "data" (byte 5 on)
//   UserMemoryBitWrite (0x2C4, 5 bytes)   as MemoryBitWrite
//   UserMemoryRead (0x2C0, 5 bytes)       "address_extension" (byte 2 bits 7-4), "number" (byte 2
//                                         bits 3-0), "address" (bytes 3-4)
//   UserMemoryResponse (0x2C1, 5 bytes)   the same, then "data" (byte 5 on)
//   UserMemoryWrite (0x2C2, 5 bytes)      as the response
//
// The first three use the 4-bit APCI, the others the 10-bit one. init sets a count of 1 where the
// count shares a byte with the APCI or the address extension; the bit writes keep their count.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(MemoryRead)
VORMEK_APDU_FRAME(MemoryResponse)
VORMEK_APDU_FRAME(MemoryWrite)
VORMEK_APDU_FRAME(MemoryBitWrite)
VORMEK_APDU_FRAME(UserMemoryRead)
VORMEK_APDU_FRAME(UserMemoryResponse)
VORMEK_APDU_FRAME(UserMemoryWrite)
VORMEK_APDU_FRAME(UserMemoryBitWrite)

}  // namespace vormek::frame::knx
