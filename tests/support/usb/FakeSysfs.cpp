/*
 * Builds and removes the fake sysfs and dev tree, and routes the HID device layer's node opens
 * into it. The constructor makes a unique temporary root and installs a platform whose roots point
 * inside it and whose openNode calls back into open. The destructor restores the default platform
 * before it deletes the tree. addNode lays out one device's folders, attributes, symlinks and dev
 * placeholder and records its opener; removeNode, setDenied and writeAttribute work on that
 * record. Every access to the node map is under one mutex.
 */
#include "FakeSysfs.h"

#include "io/usb/HidrawPlatform.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace talvo::test {

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& content)
{
    // trunc replaces any earlier content, which is what lets writeAttribute overwrite a file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace

FakeSysfs::FakeSysfs()
{
    // mkdtemp replaces the XXXXXX in place, hence the mutable string.
    std::string pattern = (fs::temp_directory_path() / "talvo-sysfs-XXXXXX").string();
    // mkdtemp returns null on failure.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the fake sysfs folder");
    _root = pattern;
    fs::create_directories(fs::path(_root) / "sys" / "class" / "hidraw");
    fs::create_directories(fs::path(_root) / "dev");
    // Writes to a closed socket end then fail with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    vormek::io::usb::HidrawPlatform platform;
    platform.sysfsRoot = sysfsRoot();
    platform.devRoot = devRoot();
    // The callback captures this, so the destructor must reset the platform before the fake goes
    // away.
    platform.openNode = [this](const std::string& path) { return open(path); };
    vormek::io::usb::setHidrawPlatform(platform);
}

FakeSysfs::~FakeSysfs()
{
    // Reset first, so no open can reach the fake while its tree is being removed.
    vormek::io::usb::setHidrawPlatform({});
    std::error_code ignored;
    fs::remove_all(_root, ignored);
}

std::string FakeSysfs::sysfsRoot() const
{
    return (fs::path(_root) / "sys").string();
}

std::string FakeSysfs::devRoot() const
{
    return (fs::path(_root) / "dev").string();
}

std::string FakeSysfs::addNode(const Device& device, Opener opener)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Numbers are never reused, not even after removeNode.
    const unsigned int number = _nextNumber++;
    const std::string node = fmt::format("hidraw{}", number);
    // The USB port is one above the hidraw number: hidraw0 sits under 1-1, hidraw1 under 1-2.
    const std::string port = fmt::format("1-{}", number + 1);
    const fs::path usbDevice = fs::path(sysfsRoot()) / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
    // Bus, vendor and product as 4-digit upper-case hex, plus the number + 1: the first node with
    // default values gets 0003:135E:0024.0001.
    const fs::path hidDevice = usbDevice / (port + ":1.0") /
        fmt::format("{:04X}:{:04X}:{:04X}.{:04X}", device.bus, device.vendorId, device.productId, number + 1);
    const fs::path classEntry = hidDevice / "hidraw" / node;
    fs::create_directories(classEntry);

    // Lower-case hex with a newline, e.g. "135e\n" for the default vendor.
    writeFile(usbDevice / "idVendor", fmt::format("{:04x}\n", device.vendorId));
    writeFile(usbDevice / "idProduct", fmt::format("{:04x}\n", device.productId));
    if (device.manufacturer)
        writeFile(usbDevice / "manufacturer", *device.manufacturer + "\n");
    if (device.product)
        writeFile(usbDevice / "product", *device.product + "\n");
    if (device.serialNumber)
        writeFile(usbDevice / "serial", *device.serialNumber + "\n");
    // A missing optional string becomes empty in HID_NAME and HID_UNIQ.
    writeFile(hidDevice / "uevent",
        fmt::format("DRIVER=hid-generic\nHID_ID={:04X}:{:08X}:{:08X}\nHID_NAME={} {}\nHID_PHYS=usb-0000:00:14.0-{}/input0\n"
                    "HID_UNIQ={}\nMODALIAS=hid:b{:04X}g0001v{:08X}p{:08X}\n",
            device.bus, device.vendorId, device.productId, device.manufacturer.value_or(""),
            device.product.value_or(""), number + 1, device.serialNumber.value_or(""), device.bus, device.vendorId,
            device.productId));
    // MINOR equals the hidraw number.
    writeFile(classEntry / "uevent", fmt::format("MAJOR=241\nMINOR={}\nDEVNAME={}\n", number, node));
    // Resolves two levels up, from the class entry to the HID device folder.
    fs::create_directory_symlink("../../", classEntry / "device");
    // The class link is relative to sys/class/hidraw, so it still resolves wherever the temporary
    // root is.
    fs::create_directory_symlink(fs::relative(classEntry, fs::path(sysfsRoot()) / "class" / "hidraw"),
        fs::path(sysfsRoot()) / "class" / "hidraw" / node);
    // An empty placeholder; opening goes through open, not through this file.
    writeFile(fs::path(devRoot()) / node, "");

    _nodes[node] = Node{std::move(opener), false, hidDevice.string(), usbDevice.string()};
    return node;
}

void FakeSysfs::removeNode(const std::string& node)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _nodes.find(node);
    // An unknown or already removed node is ignored.
    if (found == _nodes.end())
        return;
    std::error_code ignored;
    fs::remove(fs::path(sysfsRoot()) / "class" / "hidraw" / node, ignored);
    // The HID folder is nested in the USB device folder, so removing that folder removes both.
    fs::remove_all(found->second.usbDevicePath, ignored);
    fs::remove(fs::path(devRoot()) / node, ignored);
    _nodes.erase(found);
}

void FakeSysfs::setDenied(const std::string& node, bool denied)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // at throws std::out_of_range for an unknown node, as in writeAttribute.
    _nodes.at(node).denied = denied;
}

void FakeSysfs::writeAttribute(const std::string& node, const std::string& name, const std::string& content,
    bool usbDevice)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Node& entry = _nodes.at(node);
    writeFile(fs::path(usbDevice ? entry.usbDevicePath : entry.hidDevicePath) / name, content);
}

int FakeSysfs::open(const std::string& path)
{
    Opener opener;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The node is looked up by file name only, and its folder must be exactly devRoot;
        // anything else fails with ENOENT.
        const auto found = _nodes.find(fs::path(path).filename().string());
        if (found == _nodes.end() || fs::path(path).parent_path() != fs::path(devRoot())) {
            errno = ENOENT;
            return -1;
        }
        if (found->second.denied) {
            errno = EACCES;
            return -1;
        }
        // The opener is copied and called outside the lock, so a slow opener does not block the
        // others, and a removeNode during the call cannot destroy it.
        opener = found->second.opener;
    }
    // Returns the opener's descriptor, or its -1 with the errno it set.
    return opener();
}

}  // namespace talvo::test
