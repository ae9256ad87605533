// The APDU frames of A_Restart (4-bit APCI 0xE), told apart by the response flag (byte 1 bit 5) and
// the length; the restart type (byte 1 bit 0) is shown but not consulted:
//
//   RestartType0 (2 bytes)           "response", "restart_type"
//   RestartType1 (4 bytes)           "response", "restart_type", "erase_code" (byte 2, with its
//                                    seven named codes), "channel_number" (byte 3)
//   RestartType1Response (5 bytes)   "response", "restart_type", "error_code" (byte 2),
//                                    "process_time" (bytes 3-4)
//
// The factory lays a RestartType1 over an APDU of 4 bytes or more and asks getResponse which of the
// two master reset classes to build.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(RestartType0)
VORMEK_APDU_FRAME(RestartType1Response)

class RestartType1 final : public ApduFrameOf<RestartType1> {
public:
    using ApduFrameOf::ApduFrameOf;
    static const ApduLayout& layout();

    // The response flag: byte 1 bit 5, 0 or 1.
    unsigned char getResponse() const;
};

}  // namespace vormek::frame::knx
