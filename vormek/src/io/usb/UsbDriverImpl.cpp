/*
 * Builds the driver's device list from the hidraw listing and holds it in one static list that is
 * filled on first use or on refresh. Only entries with supported ids whose nodes the user may open
 * are kept. open copies that list, opens the node at the index and checks that sysfs still shows
 * the same ids and serial number there. Reads and writes use a copy of the device pointer taken
 * under the lock.
 */
#include "io/usb/UsbDriverImpl.h"

#include "access/usb/SupportedUsbDevices.h"
#include "frame/usb/HIDReportFrame.h"
#include "io/usb/HidDevice.h"
#include "io/usb/HidDeviceList.h"
#include "knx/TelegramSecrets.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace vormek::io::usb {

namespace {

constexpr std::size_t MinimumSerialNumberSize = 4;
constexpr unsigned char CEmiId = 3;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.io.usb.UsbDriverImpl");
    return instance;
}

// filled tells an unbuilt list from one built empty, so a bus without interfaces is not listed
// again on every open.
struct DeviceList
{
    std::mutex lock;
    bool filled = false;
    std::vector<UsbDeviceRecord> records;
};

DeviceList& deviceList()
{
    static DeviceList instance;
    return instance;
}

std::string serialNumberOf(const HidDeviceEntry& entry)
{
    // A serial shorter than MinimumSerialNumberSize counts as absent: "ABC" gives an empty string,
    // while "ABCD" is kept.
    return entry.serialNumber && entry.serialNumber->size() >= MinimumSerialNumberSize ? *entry.serialNumber
                                                                                        : std::string();
}

std::vector<UsbDeviceRecord> listSupportedDevices()
{
    std::vector<UsbDeviceRecord> records;
    for (const HidDeviceEntry& entry : listHidDevices(0, 0)) {
        if (!access::isSupportedUsbDevice(entry.vendorId, entry.productId))
            continue;
        // Only EACCES or EPERM drops the entry, with a warning; any other result, other errors
        // included, keeps it.
        if (const int error = checkHidNodeAccess(entry.path); error == EACCES || error == EPERM) {
            if (logger().warning())
                logger().warning(fmt::format("Skipping {}: {}", entry.path, std::strerror(error)));
            continue;
        }
        records.push_back(UsbDeviceRecord{entry.node, entry.path, entry.vendorId, entry.productId,
            entry.manufacturer.value_or(std::string()), entry.product.value_or(std::string()),
            serialNumberOf(entry)});
    }
    return records;
}

// Whether the node still shows the device that the record was made from.
bool isStillListedDevice(const UsbDeviceRecord& record)
{
    // Reads sysfs again by node name; a gone node, a non-USB device, other ids or another serial
    // fail. Both serials pass the same size rule, so two short ones compare equal.
    const std::optional<HidDeviceEntry> entry = describeHidNode(record.node);
    return entry && entry->vendorId == record.vendorId && entry->productId == record.productId &&
        serialNumberOf(*entry) == record.serialNumberString;
}

[[noreturn]] void throwOpenError(unsigned int index)
{
    throw Poco::IOException(
        fmt::format("Failed to open usb port (index: {}).\nUSB Interface not exist or already opened", index));
}

// The report in hex; the key of an authorisation or key write in a KNX telegram is hidden.
std::string reportDump(const unsigned char* data, std::size_t length)
{
    using namespace frame::usb;
    std::optional<std::size_t> key;
    // Only reports longer than StartBodyOffset, with KnxTunnel in byte 7 and 1 in the high nibble
    // of byte 1, are searched; byte 8 equal to CEmiId picks the cEMI layout, anything else EMI.
    if (length > StartBodyOffset && data[7] == KnxTunnel && (data[1] >> 4) == 1) {
        const auto layout = data[8] == CEmiId ? knx::TelegramLayout::CEmi : knx::TelegramLayout::Emi;
        key = knx::findSecretKey(data + StartBodyOffset, length - StartBodyOffset, layout);
        if (key)
            *key += StartBodyOffset;
    }
    return knx::hexWithHiddenKey(data, length, key);
}

}  // namespace

UsbDriverImpl::UsbDriverImpl() = default;

UsbDriverImpl::~UsbDriverImpl()
{
    close();
}

void UsbDriverImpl::open(unsigned int index)
{
    // Held for the whole open, so a concurrent open, close or getter waits; an open that finds a
    // device already set does nothing.
    std::lock_guard<std::mutex> guard(_lock);
    if (_device)
        return;
    const std::vector<UsbDeviceRecord> records = getDeviceList();
    if (index >= records.size())
        throwOpenError(index);
    const UsbDeviceRecord& record = records[index];
    // The node is opened before the identity check; when the check fails, only this local pointer
    // holds the device, and it is released as the exception leaves.
    std::shared_ptr<HidDevice> device = openHidDevice(record.path);
    if (!device)
        throwOpenError(index);
    if (!isStillListedDevice(record)) {
        if (logger().warning())
            logger().warning(fmt::format("{} is no longer the device that was listed at index {}", record.path, index));
        throwOpenError(index);
    }
    // Set only on success, so a failed open leaves the previous device's identity in place.
    _record = record;
    _device = std::move(device);
}

void UsbDriverImpl::close()
{
    std::lock_guard<std::mutex> guard(_lock);
    // _record stays, so after close the getters still report the last device that was opened.
    _device.reset();
}

bool UsbDriverImpl::isOpen() const
{
    return device() != nullptr;
}

std::shared_ptr<HidDevice> UsbDriverImpl::device() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _device;
}

int UsbDriverImpl::read(unsigned char* buffer, std::size_t length)
{
    // Copied under the lock and used without it, so a waiting read does not hold up write or
    // close.
    const std::shared_ptr<HidDevice> device = this->device();
    if (!device)
        return 0;
    const int count = readHidReport(*device, buffer, length, _readTimeoutMs);
    if (count < 0) {
        if (getHidLastError(*device) == DeviceNotConnected)
            throw Poco::IOException("Interface not connected");
        throw Poco::IOException(getHidLastError(*device));
    }
    if (count > 0 && logger().debug())
        logger().debug(fmt::format("usb rx: {} byte(s) {}", count, reportDump(buffer, static_cast<std::size_t>(count))));
    return count;
}

void UsbDriverImpl::write(const unsigned char* data, std::size_t length)
{
    const std::shared_ptr<HidDevice> device = this->device();
    if (!device)
        throw Poco::Exception("Port not open");
    if (logger().debug())
        logger().debug(fmt::format("usb tx: {} byte(s) {}", length, reportDump(data, length)));
    const int result = writeHidReport(*device, data, length);
    if (result >= 0)
        return;
    const int error = getHidLastError(*device);
    switch (result) {
    case HidWriteError:
        if (error == DeviceNotConnected)
            throw Poco::IOException("Interface not connected");
        throw Poco::IOException(fmt::format("USB driver: Send Error (WriteFile error {})", error));
    case HidWriteTimeout:
        throw Poco::IOException("USB driver: Send Error (WaitForSingleObject Timeout)");
    case HidWriteIncomplete:
        throw Poco::IOException(fmt::format("USB driver: Send Error (GetOverlappedResult error {})", error));
    default:
        throw Poco::IOException("USB driver: Send Error");
    }
}

unsigned int UsbDriverImpl::getVendorId() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return static_cast<unsigned int>(_record.vendorId);
}

unsigned int UsbDriverImpl::getProductId() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return static_cast<unsigned int>(_record.productId);
}

std::string UsbDriverImpl::getManufacturerString() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _record.manufacturerString;
}

std::string UsbDriverImpl::getProductString() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _record.productString;
}

std::string UsbDriverImpl::getSerialNumberString() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _record.serialNumberString;
}

std::vector<UsbDeviceRecord> UsbDriverImpl::getDeviceList()
{
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    // Concurrent first callers list the bus once; later calls return a copy without reading sysfs.
    if (!list.filled) {
        list.records = listSupportedDevices();
        list.filled = true;
    }
    return list.records;
}

void UsbDriverImpl::refreshDeviceList()
{
    // Listed before the lock is taken, so opens are not held up by the sysfs scan.
    std::vector<UsbDeviceRecord> records = listSupportedDevices();
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.records = std::move(records);
    list.filled = true;
}

}  // namespace vormek::io::usb
