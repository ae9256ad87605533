// The USB interface enumeration over simulated interfaces: the order and keys of the port
// descriptions, devices that are not listed (outside the table, on another bus, held by another
// program, not accessible), descriptions without a serial number, and a type key that makes no
// USB port.
#include "access/usb/UdevRules.h"
#include "access/usb/UsbPortEnumerator.h"
#include "access/usb/UsbPortKeys.h"
#include "support/LogCapture.h"
#include "support/usb/UsbFixture.h"

#include <algorithm>

namespace talvo::test {
namespace {

using vormek::access::UsbPortEnumerator;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

// Open handler that fails with ENXIO, given to nodes that are not to be listed.
int unopenable()
{
    errno = ENXIO;
    return -1;
}

class UsbPortEnumeratorTest : public UsbFixture
{
};

TEST_F(UsbPortEnumeratorTest, ProbingListsTheInterfacesInHidrawOrder)
{
    SimulatedUsbInterface& first = plug(OffersCEmi);
    // Vendor id 0x1234 lies outside the table of supported interfaces.
    FakeSysfs::Device foreign;
    foreign.vendorId = 0x1234;
    sysfs.addNode(foreign, unopenable);
    FakeSysfs::Device bluetooth;
    // A node on another bus, which is left out.
    bluetooth.bus = 5;
    sysfs.addNode(bluetooth, unopenable);
    FakeSysfs::Device shortSerial;
    // A short serial number yields a description without the serial number key.
    shortSerial.serialNumber = "ABC";
    SimulatedUsbInterface& second = plug(OffersEmi1, shortSerial);
    SimulatedUsbInterface& held = plug(OffersCEmi);
    // Held by another program, so it is counted but not listed.
    held.setHeldElsewhere(true);

    std::vector<PropertyCollection> found;
    // The count of 3 covers the supported interfaces first, second and held; only the two that
    // could be probed are listed.
    EXPECT_EQ(UsbPortEnumerator::enumerate("knx.usb", found, true), 3u);
    ASSERT_EQ(found.size(), 2u);

    EXPECT_EQ(found[0].getProperty("port.type").toString(), "knx.usb");
    // The index follows hidraw order and starts at 0.
    EXPECT_EQ(found[0].getProperty("knx.usb.index.internal").convert<int>(), 0);
    EXPECT_EQ(found[0].getProperty("knx.usb.vendor_id").extract<unsigned int>(), 0x135Eu);
    EXPECT_EQ(found[0].getProperty("knx.usb.product_id").extract<unsigned int>(), 0x0024u);
    EXPECT_EQ(found[0].getProperty("knx.usb.manufacturer_string").extract<std::string>(), "Simulated KNX");
    EXPECT_EQ(found[0].getProperty("knx.usb.product_string").extract<std::string>(), "KNX-USB Interface");
    EXPECT_EQ(found[0].getProperty("knx.usb.serial_number_string").extract<std::string>(), "00C5AB12CD34");
    // Probing adds protocol and media types, and for the EMI1 interface also the mask version.
    EXPECT_EQ(found[0].getProperty("knx.protocol").convert<unsigned int>(), 4u);
    EXPECT_EQ(found[0].getProperty("knx.media_types").convert<unsigned int>(), 2u);

    EXPECT_EQ(found[1].getProperty("knx.usb.index.internal").convert<int>(), 1);
    EXPECT_EQ(found[1].getProperty("knx.protocol").convert<unsigned int>(), 1u);
    EXPECT_EQ(found[1].getProperty("knx.mask_version").convert<unsigned int>(), 0x0705u);
    EXPECT_FALSE(found[1].hasProperty("knx.usb.serial_number_string"));

    // Each probe put its interface back into its neutral state and let it go.
    EXPECT_TRUE(first.waitForOpenEnds(0));
    EXPECT_TRUE(second.waitForOpenEnds(0));
    // The cEMI interface's comm mode is back to FF, and the EMI1 interface has no active EMI type.
    EXPECT_EQ(first.device().getProperty(8, 52), Bytes{0xFF});
    EXPECT_EQ(second.getActiveEmiType(), 0);
}

TEST_F(UsbPortEnumeratorTest, InaccessibleNodeIsSkippedWithAWarning)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    // Access to the node is denied, so it is skipped with a warning that gives the node path.
    sysfs.setDenied(usb.node(), true);
    LogCapture log("vormek.io.usb.UsbDriverImpl");
    std::vector<PropertyCollection> found;
    EXPECT_EQ(UsbPortEnumerator::enumerate("knx.usb", found, false), 0u);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING),
        std::vector<std::string>{"Skipping " + sysfs.devRoot() + "/" + usb.node() + ": Permission denied"});

    sysfs.setDenied(usb.node(), false);
    // With access restored and probing off, the interface is counted and listed.
    EXPECT_EQ(UsbPortEnumerator::enumerate("knx.usb", found, false), 1u);
    ASSERT_EQ(found.size(), 1u);
    // Without probing the description holds the identity alone.
    EXPECT_FALSE(found[0].hasProperty("port.type"));
    EXPECT_EQ(found[0].getProperty("knx.usb.vendor_id").extract<unsigned int>(), 0x135Eu);
}

TEST_F(UsbPortEnumeratorTest, TypeKeyOfAnotherPortListsNothing)
{
    plug(OffersCEmi);
    std::vector<PropertyCollection> found;
    // The interface is counted, but the type key mock makes no description.
    EXPECT_EQ(UsbPortEnumerator::enumerate("mock", found, true), 1u);
    EXPECT_TRUE(found.empty());
}

TEST(SupportedUsbDevices, TableOfKnownInterfaces)
{
    // With an empty table, no vendor and product pair is supported.
    vormek::access::setSupportedUsbDevices({});
    EXPECT_FALSE(vormek::access::isSupportedUsbDevice(0x135E, 0x0329));

    // Called twice, and the count of 74 afterwards shows that no entries were doubled.
    UsbPortEnumerator::initSupportedIds();
    UsbPortEnumerator::initSupportedIds();
    // The 93 entries of the table less the maker's own 19, whose product ids are the maker's.
    EXPECT_EQ(vormek::access::getSupportedUsbDevices().size(), 74u);
    EXPECT_TRUE(vormek::access::MakerProductIds.empty());
    // A pair with vendor and product swapped, or a vendor wider than 16 bits, is not supported.
    const struct
    {
        unsigned int vendor;
        unsigned int product;
        bool supported;
    } cases[] = {
        {0x28C2, 0x0009, false}, {0x28C2, 0x0016, false}, {0x28C2, 0x0008, true}, {0x28C2, 0x001F, true},
        {0x135E, 0x0329, true}, {0x2D72, 0x0002, true}, {0x0002, 0x2D72, false}, {0x1135E, 0x0329, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vormek::access::isSupportedUsbDevice(c.vendor, c.product), c.supported) << c.vendor << " " << c.product;
}

TEST(SupportedUsbDevices, UdevRulesTagEveryKnownInterface)
{
    const std::string rules = vormek::access::knxUsbUdevRules();
    EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), 75);
    // Ids appear as lower-case hex, and each rule line ends in a newline.
    EXPECT_NE(rules.find("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"28c2\", ATTRS{idProduct}==\"001f\", "
                         "TAG+=\"uaccess\"\n"),
        std::string::npos);
    // udev reads rules files in lexical order, so the file must sort before 73-seat-late.rules,
    // which acts on the uaccess tag.
    EXPECT_LT(vormek::access::UdevRulesFileName, std::string("73-seat-late.rules"));
}

}  // namespace
}  // namespace talvo::test
