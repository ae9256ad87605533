/*
 * Lists the KNX USB interfaces the USB driver reports and builds the table of known interface ids.
 * enumerate refreshes the driver's device list and walks it by position. With probing on,
 * probeUsbPort opens a short-lived port of the given type on each position and copies its property
 * table; a device whose probe fails is skipped but still counted. buildSupportedIds joins the
 * maker's product ids with the other vendors' lists, and initSupportedIds publishes the result as
 * the process-wide table.
 */
#include "access/usb/UsbPortEnumerator.h"

#include "access/core/AccessPortFactory.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortKeys.h"
#include "io/usb/UsbDriverImpl.h"

#include <Poco/Logger.h>

#include <functional>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.UsbPortEnumerator");
    return instance;
}

// The known KNX USB interfaces of the other makers, by vendor id (the maker's own come first).
struct KnownVendor
{
    unsigned short vendorId;
    std::vector<unsigned short> productIds;
};

const std::vector<KnownVendor>& knownVendors()
{
    // The table is built once on first use and never changes afterwards. buildSupportedIds keeps
    // the order of vendors and of products within each vendor.
    static const std::vector<KnownVendor> vendors{
        {0x135E, {0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0028, 0x0251, 0x0320, 0x0123, 0x0122,
                     0x0252, 0x0322, 0x0253, 0x0323, 0x0027, 0x0325, 0x0326, 0x0329}},
        {0x147B, {0x5120, 0x2200, 0x2201, 0x2202, 0x2203, 0x2204, 0x2205, 0x2206, 0x2207}},
        {0x145C, {0x1330, 0x1490}},
        {0x0681, {0x0014}},
        {0x16D0, {0x0491, 0x0490, 0x0492}},
        {0x16DE, {0x008E}},
        {0x04CC, {0x0301}},
        {0x2638, {0x0002}},
        {0x0403, {0x6898, 0x8898}},
        {0x0908, {0x02DC, 0x02DD, 0x02E6}},
        {0x28C2, {0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
                     0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x001C, 0x0017, 0x001A, 0x001D, 0x001E, 0x001F}},
        {0x2A07, {0x0001, 0x0002, 0x0003}},
        {0x7660, {0x0002}},
        {0x0111, {0x1022}},
        {0x24D5, {0x0106}},
        {0x2D72, {0x0002}},
    };
    return vendors;
}

}  // namespace

unsigned int UsbPortEnumerator::enumerate(const std::string& portType,
                                          std::vector<utility::PropertyCollection>& descriptions, bool probe)
{
    if (logger().information())
        logger().information("Search knx usb interfaces");
    // The refresh must come first so that devices plugged in or pulled since the last call are
    // seen. The records are a local copy, so positions stay fixed while the probes run.
    io::usb::UsbDriverImpl::refreshDeviceList();
    const std::vector<io::usb::UsbDeviceRecord> records = io::usb::UsbDriverImpl::getDeviceList();
    for (unsigned int index = 0; index < records.size(); ++index) {
        utility::PropertyCollection description;
        // The probe fills the description with the port's whole property table first. The identity
        // keys written next then overwrite the port's values with the device record's.
        if (probe && !probeUsbPort(portType, index, description))
            continue;
        const io::usb::UsbDeviceRecord& record = records[index];
        description.setProperty(keys::UsbVendorId, static_cast<unsigned int>(record.vendorId));
        description.setProperty(keys::UsbProductId, static_cast<unsigned int>(record.productId));
        description.setProperty(keys::UsbManufacturerString, record.manufacturerString);
        description.setProperty(keys::UsbProductString, record.productString);
        // An empty serial number is not written, so the key keeps whatever the probe put there, or
        // stays absent without probing.
        if (!record.serialNumberString.empty())
            description.setProperty(keys::UsbSerialNumberString, record.serialNumberString);
        descriptions.push_back(description);
    }
    // This counts every record, not just the listed ones. Example: three devices with one held by
    // another program gives 3 but appends only 2 descriptions.
    return static_cast<unsigned int>(records.size());
}

bool UsbPortEnumerator::probeUsbPort(const std::string& portType, unsigned int index,
                                     utility::PropertyCollection& description)
{
    try {
        // The port comes from the factory under the requested type. A type that is not a UsbPort
        // fails the cast and becomes a Poco::Exception, which the catch below turns into false.
        const auto port = std::dynamic_pointer_cast<UsbPort>(AccessPortFactory::instance().create(portType));
        if (!port)
            throw Poco::Exception("Not a usb port type");
        // An open failure throws and lands in the outer catch. When the shared_ptr goes out of
        // scope, the port's destructor closes whatever the open left set up.
        port->open(static_cast<int>(index));
        // What the open could not read stays out of the description.
        const auto read = [](const std::function<void()>& reader) {
            try {
                reader();
            } catch (const Poco::Exception&) {
            }
        };
        unsigned int protocol = 0;
        // The protocol is read first because the mask version is only asked for when the protocol
        // is not cEMI. If the protocol read fails, protocol stays 0, so the mask version is still
        // tried.
        read([&] { protocol = port->getProtocol(); });
        if (protocol != ProtocolCEmi)
            read([&] { port->getMaskVersion(); });
        read([&] { port->getMediaTypes(); });
        // Only the PropertyCollection part of the port is copied. The port itself is destroyed on
        // return, which closes it again.
        description = *port;
        return true;
    } catch (const Poco::Exception&) {
        // The port has logged its own failure.
        return false;
    }
}

void UsbPortEnumerator::initSupportedIds()
{
    std::vector<SupportedUsbDevice> devices;
    buildSupportedIds(devices);
    setSupportedUsbDevices(devices);
}

void UsbPortEnumerator::buildSupportedIds(std::vector<SupportedUsbDevice>& devices)
{
    // The maker's own ids come first; while MakerProductIds is empty, only the other vendors'
    // entries are added.
    for (const unsigned short productId : MakerProductIds)
        devices.push_back({static_cast<int>(MakerVendorId), productId});
    // Entries are appended without removing duplicates, and devices is not cleared first, so
    // callers pass an empty vector.
    for (const KnownVendor& vendor : knownVendors())
        for (const unsigned short productId : vendor.productIds)
            devices.push_back({vendor.vendorId, productId});
}

}  // namespace vormek::access
