/*
 * Gates and describes recorded KNX USB HID reports: validity by size and header ranges, and
 * description by the class that the sequence number selects.
 */
#include "frame/usb/HIDReport.h"

#include "frame/FrameView.h"
#include "frame/usb/HIDReportFrame.h"

namespace vormek::frame::usb {

bool isHidReportValid(const Buffer& bytes) {
    // The size is checked first so the HIDReportFrame view below meets its 64-byte minimum.
    if (bytes.getSize() != ReportSize)
        return false;
    const HIDReportFrame report = viewAs<HIDReportFrame>(bytes);
    const unsigned char sequence = report.getSequenceNumber();
    const unsigned char type = report.getPacketType();
    const unsigned char length = report.getDataLength();
    return report.getReportId() == ReportId && sequence >= 1 && sequence <= 5 && type >= SinglePacket &&
           type <= LastPacket && length >= 1 && length <= PartialBodyCapacity;
}

void hidReportToProperties(utility::PropertyCollection& properties, const Buffer& bytes) {
    // Byte 1 0x13 is described as a start report, 0x23 as a partial one.
    if (viewAs<HIDReportFrame>(bytes).getSequenceNumber() == 1)
        viewAs<HIDReportFrameStart>(bytes).toProperties(properties);
    else
        viewAs<HIDReportFramePartial>(bytes).toProperties(properties);
}

}  // namespace vormek::frame::usb
