// HidrawPlatform: where the HID device layer finds the kernel's hidraw devices and how it opens
// their nodes. The defaults are the system's (/sys, /dev, open(2)); a test points the layer at a
// fake sysfs tree and hands out its own descriptors for the nodes. Process-wide; read by every
// listing and open, set before any device is used (tests set it while no driver is open).
#pragma once

#include <functional>
#include <string>

namespace vormek::io::usb {

struct HidrawPlatform
{
    // Opens the node for reading and writing, non-blocking and close-on-exec; returns the
    // descriptor, or -1 with errno set.
    using NodeOpener = std::function<int(const std::string& path)>;

    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    NodeOpener openNode;  // empty: open(2) with O_RDWR | O_NONBLOCK | O_CLOEXEC
};

HidrawPlatform getHidrawPlatform();
void setHidrawPlatform(HidrawPlatform platform);
// Opens a node through the platform's opener.
int openHidrawNode(const std::string& path);

}  // namespace vormek::io::usb
