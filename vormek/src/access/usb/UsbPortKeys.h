// The property keys of the USB port ("knx.usb.*"), each defined once for the whole program: the
// position of the interface in the USB driver's device list, which selects it at open, and its USB
// identity, filled by the USB interface enumeration or read from the open transport. The USB port,
// its enumerator and the port user interface read them.
#pragma once

#include <string>

namespace vormek::access::keys {

inline const std::string UsbIndexInternal = "knx.usb.index.internal";
inline const std::string UsbVendorId = "knx.usb.vendor_id";
inline const std::string UsbProductId = "knx.usb.product_id";
inline const std::string UsbManufacturerString = "knx.usb.manufacturer_string";
inline const std::string UsbProductString = "knx.usb.product_string";
inline const std::string UsbSerialNumberString = "knx.usb.serial_number_string";

}  // namespace vormek::access::keys
