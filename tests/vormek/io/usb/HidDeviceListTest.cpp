// The listing of hidraw devices from a fake sysfs: number order, USB bus only, ids and strings,
// node names that cannot leave the dev root, and uevent and attribute texts of every shape.
#include "io/usb/HidDeviceList.h"
#include "support/usb/FakeSysfs.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace vormek::io::usb;

// Opener that fails with ENXIO: the listing must still report these nodes, so it never needs to
// open them.
int unopenable()
{
    errno = ENXIO;
    return -1;
}

TEST(HidDeviceList, UsbDevicesInNumberOrderWithTheirStrings)
{
    FakeSysfs sysfs;
    for (unsigned int i = 0; i < 12; ++i) {
        FakeSysfs::Device device;
        device.productId = static_cast<unsigned short>(i);
        // Device 5 is on bus 5 rather than 3 and is left out, so 12 nodes give 11 entries and
        // hidraw5 is missing.
        device.bus = i == 5 ? 5 : 3;
        if (i == 11) {
            device.manufacturer.reset();
            device.serialNumber.reset();
            // The invalid bytes 0xFF and 0xFE come back as one '?' each, as checked at the end.
            device.product = std::string("Bad \xFF\xFE text");
        }
        sysfs.addNode(device, unopenable);
    }
    // Vendor and product 0 match every USB device.
    const std::vector<HidDeviceEntry> entries = listHidDevices(0, 0);
    ASSERT_EQ(entries.size(), 11u);
    std::vector<std::string> nodes;
    for (const HidDeviceEntry& entry : entries)
        nodes.push_back(entry.node);
    // Number order: hidraw10 follows hidraw9, not hidraw1.
    EXPECT_EQ(nodes, (std::vector<std::string>{"hidraw0", "hidraw1", "hidraw2", "hidraw3", "hidraw4", "hidraw6",
                         "hidraw7", "hidraw8", "hidraw9", "hidraw10", "hidraw11"}));
    const HidDeviceEntry& first = entries.front();
    EXPECT_EQ(first.path, sysfs.devRoot() + "/hidraw0");
    EXPECT_EQ(first.vendorId, 0x135E);
    EXPECT_EQ(first.productId, 0);
    EXPECT_EQ(first.manufacturer, std::optional<std::string>("Simulated KNX"));
    EXPECT_EQ(first.product, std::optional<std::string>("KNX-USB Interface"));
    EXPECT_EQ(first.serialNumber, std::optional<std::string>("00C5AB12CD34"));
    const HidDeviceEntry& last = entries.back();
    EXPECT_FALSE(last.manufacturer);
    EXPECT_FALSE(last.serialNumber);
    EXPECT_EQ(last.product, std::optional<std::string>("Bad ?? text"));

    // Only hidraw7 has product 7; product 5 belongs to hidraw5, which is not on the USB bus.
    EXPECT_EQ(listHidDevices(0x135E, 7).size(), 1u);
    EXPECT_TRUE(listHidDevices(0x135E, 5).empty());
}

TEST(HidDeviceList, NodeNamesAreHidrawAndDigitsOnly)
{
    FakeSysfs sysfs;
    sysfs.addNode({}, unopenable);
    EXPECT_TRUE(describeHidNode("hidraw0"));
    // Refused: no digits, a trailing letter, path parts, a sign, a capital, empty, and eleven
    // digits.
    for (const char* name : {"hidraw", "hidraw0a", "../hidraw0", "hidraw0/..", "hidraw-1", "Hidraw0", "",
             "hidraw12345678901"})
        EXPECT_FALSE(isHidrawName(name)) << name;
    EXPECT_FALSE(describeHidNode("../hidraw/hidraw0"));
    // Only hidraw0 was added, so hidraw1 has no description.
    EXPECT_FALSE(describeHidNode("hidraw1"));
}

TEST(HidDeviceList, UeventTexts)
{
    // HID_ID holds bus, vendor and product in hex: 0003 gives bus 3, 0000135E vendor 0x135E,
    // 00000024 product 0x24.
    const auto usb = parseHidUevent("DRIVER=hid-generic\nHID_ID=0003:0000135E:00000024\nHID_UNIQ=12345\n");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->bus, 3u);
    EXPECT_EQ(usb->vendorId, 0x135E);
    EXPECT_EQ(usb->productId, 0x0024);
    EXPECT_EQ(usb->uniq, std::optional<std::string>("12345"));
    EXPECT_FALSE(parseHidUevent("HID_ID=0003:0000135E:00000024\nHID_UNIQ=\n")->uniq);

    // Refused: no HID_ID, two fields, a vendor above 16 bits, an empty field, a non-hex digit,
    // nine digits, and a sign.
    for (const char* bad : {"", "HID_NAME=x\n", "HID_ID=0003:0000135E\n", "HID_ID=0003:0001135E:00000024\n",
             "HID_ID=0003::00000024\n", "HID_ID=0003:0000135G:00000024\n", "HID_ID=0003:000000135E:00000024\n",
             "HID_ID=0003:+135E:00000024\n"})
        EXPECT_FALSE(parseHidUevent(bad)) << bad;

    EXPECT_EQ(attributeText("KNX\n"), std::optional<std::string>("KNX"));
    // Only the text before the first newline is taken; an empty first line gives nothing.
    EXPECT_EQ(attributeText("KNX\nrest"), std::optional<std::string>("KNX"));
    EXPECT_FALSE(attributeText("\n"));
    EXPECT_FALSE(attributeText(""));
}

}  // namespace
}  // namespace talvo::test
