/*
 * Builds the text of the udev rules file. It is a header line, then one hidraw rule per entry that
 * buildSupportedIds gives, in that order.
 */
#include "access/usb/UdevRules.h"

#include "access/usb/UsbPortEnumerator.h"

#include <fmt/format.h>

namespace vormek::access {

std::string knxUsbUdevRules()
{
    std::vector<SupportedUsbDevice> devices;
    UsbPortEnumerator::buildSupportedIds(devices);
    std::string text = "# Known KNX USB interfaces: the user at the desktop may open their hidraw nodes.\n";
    // Doubled braces are fmt's escape for literal braces. {:04x} writes four lower-case hex
    // digits, so a vendor id of 0x12AB becomes "12ab".
    for (const SupportedUsbDevice& device : devices)
        text += fmt::format("SUBSYSTEM==\"hidraw\", ATTRS{{idVendor}}==\"{:04x}\", ATTRS{{idProduct}}==\"{:04x}\", "
                            "TAG+=\"uaccess\"\n",
            device.vendorId, device.productId);
    return text;
}

}  // namespace vormek::access
