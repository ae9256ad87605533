/*
 * Defines the A_FileStream_InfoReport layout: handle and sequence number share byte 2's two
 * nibbles, and the block follows from byte 3.
 */
#include "frame/knx/FileStream.h"

namespace vormek::frame::knx {

VORMEK_APDU_LAYOUT(FileStreamInfoReport, ApciForm::TenBit, 0x3F0, 3,
                   {bitsField("file_handle", 2, 0xF0, 4), bitsField("file_block_sequence_number", 2, 0x0F, 0),
                    tailField("file_block", 3)},
                   {})

}  // namespace vormek::frame::knx
