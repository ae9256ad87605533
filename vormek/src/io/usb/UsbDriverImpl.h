// UsbDriverImpl: the USB driver below the USB port's report transport. It keeps the process-wide
// list of the KNX USB interfaces that are present (HID devices on the USB bus whose ids are in the
// table of known interfaces, access/usb/SupportedUsbDevices.h), opens one of them by its position
// in that list, reads one input report (waiting up to 200 ms), writes one output report, and
// reports the opened device's identity. At debug level it logs every report in hex, keys of
// authorisation and key-write telegrams hidden.
//
// The device list is refreshed by every USB interface enumeration and read by every open, both
// under its lock; a record from an older listing opens only the device that still has its node,
// ids and serial number. One driver serves one transport: its receive worker reads while senders
// write; close runs after the worker has stopped.
#pragma once

#include "io/usb/UsbDeviceRecord.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::io::usb {

class HidDevice;

class UsbDriverImpl
{
public:
    using Ptr = std::shared_ptr<UsbDriverImpl>;

    UsbDriverImpl();
    ~UsbDriverImpl();
    UsbDriverImpl(const UsbDriverImpl&) = delete;
    UsbDriverImpl& operator=(const UsbDriverImpl&) = delete;

    // Opens the device at that position of the device list; nothing when a device is open.
    // Poco::IOException "Failed to open usb port (index: <index>).\nUSB Interface not exist or
    // already opened" when there is no such device, it cannot be opened or locked, or its node
    // now belongs to another device.
    void open(unsigned int index);
    void close();
    bool isOpen() const;
    // The bytes read (the report id first), 0 when nothing came within 200 ms or no device is
    // open. Poco::IOException "Interface not connected" when the device has gone, or with the
    // system's error number as code for any other failure.
    int read(unsigned char* buffer, std::size_t length);
    // Poco::Exception "Port not open" without device; Poco::IOException "Interface not
    // connected" or one of the "USB driver: Send Error" texts when the write fails.
    void write(const unsigned char* data, std::size_t length);

    unsigned int getVendorId() const;
    unsigned int getProductId() const;
    std::string getManufacturerString() const;
    std::string getProductString() const;
    std::string getSerialNumberString() const;

    // A copy of the shared device list, filled on first use.
    static std::vector<UsbDeviceRecord> getDeviceList();
    // Lists the present interfaces again. A node that the user may not open is left out with a
    // warning naming the node and the reason.
    static void refreshDeviceList();

private:
    std::shared_ptr<HidDevice> device() const;

    mutable std::mutex _lock;  // guards the members below
    const int _readTimeoutMs = 200;
    std::shared_ptr<HidDevice> _device;
    UsbDeviceRecord _record;
};

}  // namespace vormek::io::usb
