// UsbPortTransport: the small connector between the USB port and its USB driver, which turns the
// 64-byte HID reports of a KNX USB interface into packets and back.
//
// Downwards, the USB port encodes a KNX telegram or a device-feature service body into HID
// reports (encodeHidReports) and sends each report through the transport, which writes it to the
// device. Upwards, the transport's receive worker hands each report read from the device to
// onReport; when a report completes a transfer (frame/usb/HIDTransfer.h), each report of it is
// passed on as a UsbPacket, then the transfer as a KnxPacket (KNX tunnel) or a
// DeviceFeaturePacket (device-feature service). Reports of a broken transfer are dropped. The transport's notifications are synchronous: received packets are
// emitted on the receive worker, sent reports on the sender's thread. The reassembly state is
// touched by the receive worker alone.
//
// UsbPortTransportDriver (details/) is the form with the USB driver below it; tests feed reports
// to onReport directly.
#pragma once

#include "access/core/AccessPacket.h"
#include "connector/QueueConnector.h"
#include "frame/usb/HIDTransfer.h"

#include <memory>
#include <string>
#include <vector>

namespace vormek::access {

// Protocol names of the packets the transport makes.
inline const std::string UsbProtocolName = "usb";
inline const std::string UsbFeatureProtocolName = "usb_feature";

// Services of the device-feature protocol.
enum DeviceFeatureServiceId : unsigned char
{
    DeviceFeatureGet = 1,
    DeviceFeatureResponse = 2,
    DeviceFeatureSet = 3,
    DeviceFeatureInfo = 4,
};

// One received 64-byte report.
class UsbPacket : public TransportPacket
{
public:
    using Ptr = std::shared_ptr<UsbPacket>;
    explicit UsbPacket(const std::vector<unsigned char>& bytes);
};

// The body of one device-feature transfer: the feature id, then the feature's value.
class DeviceFeaturePacket : public TransportPacket
{
public:
    using Ptr = std::shared_ptr<DeviceFeaturePacket>;
    DeviceFeaturePacket(const std::vector<unsigned char>& body, unsigned char serviceId);

    unsigned char getServiceId() const { return _serviceId; }
    // The first body byte, 0 for an empty body.
    unsigned char getFeatureId() const;
    // The body without its first byte (empty below 2 bytes).
    void getFeatureValue(std::vector<unsigned char>& value) const;

private:
    unsigned char _serviceId;
};

// The same object when the packet is a DeviceFeaturePacket; otherwise an empty pointer, or, when
// asked to throw, Poco::Exception "Packet conversion failed" (code 0).
DeviceFeaturePacket::Ptr toDeviceFeaturePacket(const connector::PacketPtr& packet, bool throwOnFailure);

// The reports that carry the body, in sending order (protocol id 1 with the EMI id, or 0x0F
// with the service id). Poco::Exception for a body longer than five reports carry.
std::vector<TransportPacket::Ptr> encodeHidReports(const std::vector<unsigned char>& body, unsigned char protocolId,
                                                   unsigned char emiOrServiceId);

class UsbPortTransport : public connector::QueueConnector
{
public:
    using Ptr = std::shared_ptr<UsbPortTransport>;

    // With the synchronous notification handler.
    UsbPortTransport();

    using QueueConnector::open;
    // Opens the device at that position of the driver's device list and starts reading.
    virtual void open(unsigned int index) = 0;
    // Does nothing here; the driver form stops reading and closes the device.
    void close() override;
    std::string getDescription() const override;

    virtual unsigned int getVendorId() = 0;
    virtual unsigned int getProductId() = 0;
    virtual std::string getManufacturerString() = 0;
    virtual std::string getProductString() = 0;
    virtual std::string getSerialNumberString() = 0;

    // One report read from the device. Reports that are not 64 bytes long or carry another
    // report id are ignored.
    void onReport(const unsigned char* data, std::size_t length);

private:
    frame::usb::HIDTransferJoiner _joiner;
};

}  // namespace vormek::access
