// The udev rules that let the user at the desktop open the known KNX USB interfaces without root:
// one line per interface of the table (SupportedUsbDevices.h) that tags its hidraw node "uaccess",
// for a rules file that sorts before 73-seat-late.rules, where the tag takes effect. The build
// writes them into 70-talvo-knx-usb.rules.
#pragma once

#include <string>

namespace vormek::access {

inline const std::string UdevRulesFileName = "70-talvo-knx-usb.rules";

// The rules file's text for the table as UsbPortEnumerator::buildSupportedIds gives it.
std::string knxUsbUdevRules();

}  // namespace vormek::access
