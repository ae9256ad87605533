// FakeSysfs: a sysfs and dev tree in a temporary folder, laid out as the kernel lays out hidraw
// devices, with the HID device layer pointed at it for the fake's lifetime.
//
//   sys/class/hidraw/hidrawN -> ../../devices/.../usb1/1-K/1-K:1.0/0003:VVVV:PPPP.NNNN/hidraw/hidrawN
//   sys/devices/.../usb1/1-K/{idVendor,idProduct,manufacturer,product,serial}
//   sys/devices/.../0003:VVVV:PPPP.NNNN/uevent with HID_ID, HID_NAME, HID_UNIQ
//   dev/hidrawN (a placeholder; opening it goes through the node's opener)
//
// Each node gets the next free hidraw number, so a device plugged again shows up under a new
// name. Opening a node calls the opener its owner gave (a simulated interface hands out one end of
// a socket pair); a node can be made to refuse opening with "Permission denied". The fake ignores
// SIGPIPE for the process, which only a socket end raises. One fake at a time.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace talvo::test {

class FakeSysfs
{
public:
    // Returns a descriptor, or -1 with errno set.
    using Opener = std::function<int()>;

    struct Device
    {
        unsigned int bus = 3;  // 3 USB, 5 Bluetooth
        unsigned short vendorId = 0x135E;
        unsigned short productId = 0x0024;
        std::optional<std::string> manufacturer = std::string("Simulated KNX");
        std::optional<std::string> product = std::string("KNX-USB Interface");
        std::optional<std::string> serialNumber = std::string("00C5AB12CD34");
    };

    FakeSysfs();
    // Removes the tree and gives the HID device layer its system defaults back.
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    // Adds a node for the device; returns its name ("hidrawN").
    std::string addNode(const Device& device, Opener opener);
    void removeNode(const std::string& node);
    // Opening the node fails with EACCES.
    void setDenied(const std::string& node, bool denied);
    // Writes a file of the device's sysfs folder (the HID device's "uevent", or the USB device's
    // attributes when usbDevice is set) with the given content.
    void writeAttribute(const std::string& node, const std::string& name, const std::string& content, bool usbDevice);

    std::string sysfsRoot() const;
    std::string devRoot() const;

private:
    struct Node
    {
        Opener opener;
        bool denied = false;
        std::string hidDevicePath;
        std::string usbDevicePath;
    };

    int open(const std::string& path);

    std::string _root;
    mutable std::mutex _mutex;
    std::map<std::string, Node> _nodes;
    unsigned int _nextNumber = 0;
};

}  // namespace talvo::test
