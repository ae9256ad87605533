/*
 * Connects the report transport to a USB driver instance that each object creates for itself. open
 * opens the device at the given index and only then starts reading. Each rxImpl call reads into a
 * fixed 64-byte buffer and hands what it read to onReport. txImpl writes one report per packet and
 * announces it only after the write succeeds. close stops reading before closing the device.
 */
#include "access/usb/details/UsbPortTransportDriver.h"


#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    // The logger is looked up once, on first use, and the reference is kept.
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.UsbPort");
    return instance;
}

constexpr unsigned long TerminatedEvent = 5;

}  // namespace

UsbPortTransportDriver::UsbPortTransportDriver()
    : _driver(std::make_shared<io::usb::UsbDriverImpl>())
{
}

UsbPortTransportDriver::~UsbPortTransportDriver()
{
    // The device is released even when the owner never called close.
    close();
}

void UsbPortTransportDriver::open(unsigned int index)
{
    _driver->open(index);
    // If the driver's open throws, reading is never started.
    startRx(0);
}

void UsbPortTransportDriver::close()
{
    // Reading stops first, so rxImpl does not go on reading from a device that is being closed.
    stopRx();
    _driver->close();
}

unsigned int UsbPortTransportDriver::getVendorId()
{
    return _driver->getVendorId();
}

unsigned int UsbPortTransportDriver::getProductId()
{
    return _driver->getProductId();
}

std::string UsbPortTransportDriver::getManufacturerString()
{
    return _driver->getManufacturerString();
}

std::string UsbPortTransportDriver::getProductString()
{
    return _driver->getProductString();
}

std::string UsbPortTransportDriver::getSerialNumberString()
{
    return _driver->getSerialNumberString();
}

void UsbPortTransportDriver::txImpl(connector::PacketPtr packet)
{
    // Packets that are not TransportPackets are dropped without being written or announced.
    const TransportPacket::Ptr report = toTransportPacket(packet, false);
    if (!report)
        return;
    try {
        _driver->write(report->getBuffer().data(), report->getBuffer().size());
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(e.displayText());
        // The error is passed to the sender, and notifyTx is skipped for the failed report.
        throw;
    }
    notifyTx(packet);
}

void UsbPortTransportDriver::rxImpl()
{
    int count = 0;
    try {
        count = _driver->read(_rxBuffer.data(), _rxBuffer.size());
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(fmt::format("Error in rxImpl, {}", e.displayText()));
        // The event is raised before the rethrow, so listeners such as UsbPort's notifyEvent hear
        // of the failure.
        notifyEvent(TerminatedEvent);
        throw;
    }
    // A count of 0 or 1 passes nothing on; onReport also drops any length other than a full
    // report.
    if (count > 1)
        onReport(_rxBuffer.data(), static_cast<std::size_t>(count));
}

}  // namespace vormek::access
