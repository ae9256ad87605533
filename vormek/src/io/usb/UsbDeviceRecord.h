// UsbDeviceRecord: one present KNX USB interface in the USB driver's device list, as the listing
// found it: the node to open, its ids and its USB strings (UTF-8, empty when absent; the serial
// number only when longer than 3 bytes).
#pragma once

#include <string>

namespace vormek::io::usb {

struct UsbDeviceRecord
{
    std::string node;  // "hidraw3"
    std::string path;
    int vendorId = 0;
    int productId = 0;
    std::string manufacturerString;
    std::string productString;
    std::string serialNumberString;
};

}  // namespace vormek::io::usb
