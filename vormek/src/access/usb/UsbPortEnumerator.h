// UsbPortEnumerator: which KNX USB interfaces are plugged in, and what they are. enumerate gives
// one port description per interface (a property collection with the USB port's settings and the
// interface's identity) from which the port management creates and opens a USB port. With probing
// on, each interface is briefly opened with a USB port, set up and put back into its neutral state,
// and the description holds the whole property table of that port; an interface that cannot be
// opened (another program holds it, or its set-up fails) is counted but not listed.
//
// It also fills the process-wide table of known KNX USB interfaces (SupportedUsbDevices.h).
// Runs on the caller's thread; each call is independent.
#pragma once

#include "access/usb/SupportedUsbDevices.h"
#include "utility/PropertyCollection.h"

#include <string>
#include <vector>

namespace vormek::access {

class UsbPortEnumerator
{
public:
    // Refreshes the USB driver's device list and appends one description per listed interface,
    // in the device list's order; returns the number of devices in the list.
    static unsigned int enumerate(const std::string& portType, std::vector<utility::PropertyCollection>& descriptions,
                                  bool probe);
    // Opens a USB port on the device at that position and copies its properties into the
    // description; false on any failure.
    static bool probeUsbPort(const std::string& portType, unsigned int index, utility::PropertyCollection& description);

    // Empties the table of known interfaces and fills it again.
    static void initSupportedIds();
    // Appends the known interfaces in table order.
    static void buildSupportedIds(std::vector<SupportedUsbDevice>& devices);
};

}  // namespace vormek::access
