// The USB driver over simulated interfaces: the device list, the open and its refusals (no such
// device, held by another program, a node that now shows another device), reads and writes after
// an unplug, and report dumps without keys.
#include "frame/usb/HIDTransfer.h"
#include "io/usb/UsbDriverImpl.h"
#include "support/HexBytes.h"
#include "support/LogCapture.h"
#include "support/usb/UsbFixture.h"

#include <Poco/Exception.h>

namespace talvo::test {
namespace {

using vormek::io::usb::UsbDriverImpl;
using Bytes = std::vector<unsigned char>;

// Opener that fails with ENXIO, so the foreign node is listed by sysfs but can never be opened.
int unopenable()
{
    errno = ENXIO;
    return -1;
}

// Runs the action and expects a Poco::IOException with the message.
template <typename Action>
void expectIoError(Action&& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const Poco::IOException& e) {
        EXPECT_EQ(e.message(), message);
    }
}

class UsbDriverImplTest : public UsbFixture
{
};

TEST_F(UsbDriverImplTest, DeviceListHoldsTheKnownInterfacesPresent)
{
    plug(OffersCEmi);
    FakeSysfs::Device foreign;
    foreign.vendorId = 0x1234;
    sysfs.addNode(foreign, unopenable);
    FakeSysfs::Device shortSerial;
    shortSerial.productId = 0x0329;
    shortSerial.serialNumber = "ABC";
    shortSerial.manufacturer.reset();
    // Three nodes: hidraw0 known, hidraw1 of vendor 0x1234, and hidraw2 with product 0x0329,
    // serial "ABC" and no manufacturer; the list holds the two known ones.
    plug(OffersCEmi, shortSerial);

    // The list is static and changes only on refresh, so each test refreshes it after plugging.
    UsbDriverImpl::refreshDeviceList();
    const auto records = UsbDriverImpl::getDeviceList();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].node, "hidraw0");
    EXPECT_EQ(records[0].serialNumberString, "00C5AB12CD34");
    EXPECT_EQ(records[1].node, "hidraw2");
    EXPECT_EQ(records[1].productId, 0x0329);
    // The three-character serial comes out empty, as does the missing manufacturer.
    EXPECT_EQ(records[1].serialNumberString, "");
    EXPECT_EQ(records[1].manufacturerString, "");
    EXPECT_EQ(records[1].productString, "KNX-USB Interface");
}

TEST_F(UsbDriverImplTest, OpenRefusesMissingHeldAndChangedDevices)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    UsbDriverImpl::refreshDeviceList();
    UsbDriverImpl driver;
    // With one device listed, index 1 fails with the same message as a held or changed device.
    expectIoError([&] { driver.open(1); },
        "Failed to open usb port (index: 1).\nUSB Interface not exist or already opened");

    usb.setHeldElsewhere(true);
    expectIoError([&] { driver.open(0); },
        "Failed to open usb port (index: 0).\nUSB Interface not exist or already opened");
    usb.setHeldElsewhere(false);

    // The node now shows a device with another serial number than the one listed.
    sysfs.writeAttribute(usb.node(), "uevent", "HID_ID=0003:0000135E:00000024\nHID_UNIQ=00C5AB12CD99\n", false);
    LogCapture log("vormek.io.usb.UsbDriverImpl");
    expectIoError([&] { driver.open(0); },
        "Failed to open usb port (index: 0).\nUSB Interface not exist or already opened");
    EXPECT_EQ(log.count("is no longer the device that was listed at index 0"), 1);
    EXPECT_FALSE(driver.isOpen());

    // After a refresh the list shows the new serial and the open succeeds.
    UsbDriverImpl::refreshDeviceList();
    driver.open(0);
    EXPECT_TRUE(driver.isOpen());
    EXPECT_EQ(driver.getSerialNumberString(), "00C5AB12CD99");
    // On an open driver the index is not looked at, so 7 neither fails nor reopens.
    driver.open(7);  // already open: nothing happens
    EXPECT_TRUE(driver.isOpen());
}

TEST_F(UsbDriverImplTest, ReadAndWriteAfterUnplug)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    UsbDriverImpl::refreshDeviceList();
    UsbDriverImpl driver;
    driver.open(0);
    unsigned char buffer[64];
    // With nothing pending the read returns 0 rather than throwing.
    EXPECT_EQ(driver.read(buffer, sizeof buffer), 0);
    usb.unplug();
    // The first report that splitTransfer makes of the one-byte telegram.
    const Bytes report = vormek::frame::usb::splitTransfer({0x03}, 0x0F, 1)[0].getBytes();
    expectIoError([&] { driver.write(report.data(), report.size()); }, "Interface not connected");
    expectIoError([&] { driver.read(buffer, sizeof buffer); }, "Interface not connected");
    // After close, a write fails with "Port not open", caught here as any Poco::Exception.
    driver.close();
    try {
        driver.write(report.data(), report.size());
        ADD_FAILURE() << "wrote without a device";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Port not open");
    }
}

TEST_F(UsbDriverImplTest, DumpsHideTheKeysOfAuthorisationAndKeyWrite)
{
    SimulatedUsbInterface& usb = plug(OffersCEmi);
    UsbDriverImpl::refreshDeviceList();
    UsbDriverImpl driver;
    driver.open(0);
    // Debug level is needed: the report dumps are written at that priority.
    LogCapture log("vormek.io.usb.UsbDriverImpl", Poco::Message::PRIO_DEBUG);
    const struct
    {
        Bytes telegram;
        unsigned char emiId;
    } secrets[] = {
        {hexBytes("11 00 B0 E0 00 00 11 05 05 03 D1 00 11 22 33 44"), 3},  // cEMI authorize
        {hexBytes("11 00 B0 E0 00 00 11 05 05 03 D3 01 11 22 33 44"), 3},  // cEMI key write
        {hexBytes("11 0C 00 00 11 05 65 43 D1 00 11 22 33 44"), 1},        // EMI1 authorize, connected
    };
    for (const auto& secret : secrets) {
        const Bytes report = vormek::frame::usb::splitTransfer(secret.telegram, 1, secret.emiId)[0].getBytes();
        driver.write(report.data(), report.size());
    }
    // Waits until the device has taken all three reports, so that their dumps have been logged.
    ASSERT_TRUE(usb.waitForJournal([](const auto& journal) { return journal.size() >= 3; }));
    const auto texts = log.texts(Poco::Message::PRIO_DEBUG);
    ASSERT_EQ(texts.size(), 3u);
    for (const std::string& text : texts) {
        // Every dump begins with the report's length and its first bytes 01 13, and shows the key
        // as "** ** ** **".
        EXPECT_EQ(text.rfind("usb tx: 64 byte(s) 01 13", 0), 0u) << text;
        EXPECT_NE(text.find("** ** ** **"), std::string::npos) << text;
        EXPECT_EQ(text.find("11 22 33 44"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace talvo::test
