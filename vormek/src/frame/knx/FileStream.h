// The APDU frame of A_FileStream_InfoReport (10-bit APCI 0x3F0, 3 bytes): "file_handle" (byte 2
// bits 7-4), "file_block_sequence_number" (byte 2 bits 3-0), "file_block" (byte 3 to the end).
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(FileStreamInfoReport)

}  // namespace vormek::frame::knx
