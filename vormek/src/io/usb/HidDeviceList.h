// The list of HID devices on the USB bus as the kernel's hidraw class shows them in sysfs:
// /sys/class/hidraw/hidrawN in number order, vendor and product id from the HID_ID line of the
// HID device's uevent (USB bus only), the serial number from its HID_UNIQ line, and the
// manufacturer and product strings from the USB device above the HID interface. The USB driver
// builds its device list from it; the node path of an entry is built from its hidrawN name alone.
// Reads files only; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vormek::io::usb {

struct HidDeviceEntry
{
    std::string node;  // "hidraw3"
    std::string path;  // the dev root and the node name
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    // Each absent when the device does not report it.
    std::optional<std::string> serialNumber;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
};

// What a HID device's uevent tells about it.
struct HidUevent
{
    unsigned int bus = 0;  // 3: USB
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    std::optional<std::string> uniq;
};

// The devices whose ids match (0 and 0: all), in hidraw number order.
std::vector<HidDeviceEntry> listHidDevices(unsigned short vendorId, unsigned short productId);
// The entry of one node as sysfs shows it now; nothing when the node is gone, is no USB HID
// device or the name is not of the form hidrawN.
std::optional<HidDeviceEntry> describeHidNode(const std::string& node);

// "hidraw" followed by decimal digits only.
bool isHidrawName(const std::string& name);
// Nothing when the HID_ID line is missing or malformed.
std::optional<HidUevent> parseHidUevent(const std::string& content);
// An attribute file's text without its line end; nothing when it is empty.
std::optional<std::string> attributeText(const std::string& content);

}  // namespace vormek::io::usb
