// Arbitrary uevent and attribute contents in a sysfs tree: the listing must never crash, never
// name a node outside the dev root, and take ids only from a well-formed HID_ID line.
#include "io/usb/HidDeviceList.h"
#include "io/usb/HidrawPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace vormek::io::usb;

namespace {

// One fake device: class entry, HID device with its uevent, USB device with its strings.
struct Tree
{
    Tree()
    {
        std::string pattern = (fs::temp_directory_path() / "talvo-fuzz-sysfs-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        usbDevice = root / "sys/devices/usb1/1-1";
        hidDevice = usbDevice / "1-1:1.0/0003:135E:0024.0001";
        fs::create_directories(hidDevice / "hidraw/hidraw0");
        fs::create_directories(root / "sys/class/hidraw");
        fs::create_directory_symlink("../../", hidDevice / "hidraw/hidraw0/device");
        fs::create_directory_symlink("../../devices/usb1/1-1/1-1:1.0/0003:135E:0024.0001/hidraw/hidraw0",
            root / "sys/class/hidraw/hidraw0");
        HidrawPlatform platform;
        platform.sysfsRoot = (root / "sys").string();
        platform.devRoot = (root / "dev").string();
        setHidrawPlatform(platform);
    }
    ~Tree()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path usbDevice;
    fs::path hidDevice;
};

// Each input replaces the files instead of cutting them to nothing and writing them again: ext4
// writes a file that was truncated to zero and rewritten out to the disk as it is closed, which
// cost milliseconds per input.
void write(const fs::path& file, const std::string& content)
{
    std::error_code ignored;
    fs::remove(file, ignored);
    std::ofstream(file, std::ios::binary) << content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree tree;
    // The input is split at the first two zero bytes: uevent, manufacturer, product.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    const std::string uevent = input.substr(0, first);
    const std::string manufacturer = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string product = second == std::string::npos ? "" : input.substr(second + 1);
    write(tree.hidDevice / "uevent", uevent);
    write(tree.usbDevice / "manufacturer", manufacturer);
    write(tree.usbDevice / "product", product);

    const auto parsed = parseHidUevent(uevent);
    for (const HidDeviceEntry& entry : listHidDevices(0, 0)) {
        if (!parsed || parsed->bus != 3 || entry.vendorId != parsed->vendorId || entry.productId != parsed->productId)
            std::abort();
        if (entry.node != "hidraw0" || entry.path != (tree.root / "dev" / "hidraw0").string())
            std::abort();
        if (entry.manufacturer && entry.manufacturer->find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
