// The APDU frames of the device descriptor services (4-bit APCI, descriptor type in the six data
// bits of byte 1):
//
//   DeviceDescriptorRead (0xC, 2 bytes)       "descriptor_type"
//   DeviceDescriptorResponse (0xD, 2 bytes)   "descriptor_type", "device_descriptor" (byte 2 to the
//                                             end, whatever the type)
//
// init writes the APCI and keeps the descriptor type.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(DeviceDescriptorRead)
VORMEK_APDU_FRAME(DeviceDescriptorResponse)

}  // namespace vormek::frame::knx
