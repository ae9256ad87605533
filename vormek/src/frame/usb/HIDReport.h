// Recognising and describing a recorded HID report: the telegram description asks
// isHidReportValid whether a byte buffer is a well-formed KNX USB report and lets
// hidReportToProperties describe it as a start or a following report by its sequence number.
#pragma once

#include "frame/Buffer.h"

namespace vormek::utility {
class PropertyCollection;
}

namespace vormek::frame::usb {

// Exactly 64 bytes, report id 1, sequence number 1-5, packet type 3-6, data length 1-61.
// Never throws.
bool isHidReportValid(const Buffer& bytes);

// Describes the bytes as an HIDReportFrameStart when the sequence number is 1, otherwise as an
// HIDReportFramePartial. BufferTooSmallException below 64 bytes (nothing is written then).
void hidReportToProperties(utility::PropertyCollection& properties, const Buffer& bytes);

}  // namespace vormek::frame::usb
