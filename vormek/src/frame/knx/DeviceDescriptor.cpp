/*
 * Declares both descriptor layouts through the APDU layout macro; both share one field that reads
 * the low six bits of byte 1.
 */
#include "frame/knx/DeviceDescriptor.h"

namespace vormek::frame::knx {

namespace {
const ApduField DescriptorType = bitsField("descriptor_type", 1, 0x3F, 0);
}

VORMEK_APDU_LAYOUT(DeviceDescriptorRead, ApciForm::FourBit, 0xC, 2, {DescriptorType}, {})
VORMEK_APDU_LAYOUT(DeviceDescriptorResponse, ApciForm::FourBit, 0xD, 2,
                   {DescriptorType, tailField("device_descriptor", 2)}, {})

}  // namespace vormek::frame::knx
