/*
 * Defines the packets the USB transport makes, the helpers that convert and encode them, and the
 * transport's handling of received reports. Each report read from the device goes to onReport,
 * which passes it to the joiner. When the joiner completes a transfer, the transport emits that
 * transfer's raw reports and then its body through the notification handler set in the
 * constructor. Sending goes the other way: encodeHidReports splits a body into report packets,
 * which the port hands to the transport one at a time.
 */
#include "access/usb/UsbPortTransport.h"

#include "connector/ConnectorNotificationHandler.h"
#include "frame/FrameException.h"

namespace vormek::access {

UsbPacket::UsbPacket(const std::vector<unsigned char>& bytes)
    : TransportPacket(bytes)
{
    setProtocol(UsbProtocolName);
}

DeviceFeaturePacket::DeviceFeaturePacket(const std::vector<unsigned char>& body, unsigned char serviceId)
    : TransportPacket(body)
    , _serviceId(serviceId)
{
    setProtocol(UsbFeatureProtocolName);
}

unsigned char DeviceFeaturePacket::getFeatureId() const
{
    return getBuffer().empty() ? 0 : getBuffer().front();
}

void DeviceFeaturePacket::getFeatureValue(std::vector<unsigned char>& value) const
{
    const auto& body = getBuffer();
    // For an empty body, begin() + 1 would point past the end, so any body shorter than two bytes
    // starts the range at end() and gives an empty value; the body {0x05, 0x01} gives feature id 5
    // and value {0x01}.
    value.assign(body.size() < 2 ? body.end() : body.begin() + 1, body.end());
}

DeviceFeaturePacket::Ptr toDeviceFeaturePacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    // The cast gives an empty pointer for a null packet or a packet of another type, and shares
    // ownership with the packet when it succeeds.
    auto converted = std::dynamic_pointer_cast<DeviceFeaturePacket>(packet);
    if (!converted && throwOnFailure)
        throw Poco::Exception("Packet conversion failed");
    return converted;
}

std::vector<TransportPacket::Ptr> encodeHidReports(const std::vector<unsigned char>& body, unsigned char protocolId,
                                                   unsigned char emiOrServiceId)
{
    std::vector<TransportPacket::Ptr> reports;
    // Each report's bytes are copied into a new TransportPacket, in the order splitTransfer
    // returns them.
    for (const frame::usb::HIDReportFrame& report : frame::usb::splitTransfer(body, protocolId, emiOrServiceId))
        reports.push_back(std::make_shared<TransportPacket>(report.getBytes()));
    return reports;
}

UsbPortTransport::UsbPortTransport()
{
    setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
}

void UsbPortTransport::close()
{
}

std::string UsbPortTransport::getDescription() const
{
    return std::string();
}

void UsbPortTransport::onReport(const unsigned char* data, std::size_t length)
{
    using namespace frame::usb;
    // The length is checked first, so data[0] is read only from a report of ReportSize bytes.
    if (length != ReportSize || data[0] != ReportId)
        return;
    // The joiner keeps partial transfers between calls and returns a value only when this report
    // completes one.
    const std::optional<HIDTransfer> transfer = _joiner.addReport(frame::Buffer(const_cast<unsigned char*>(data), length, true));
    if (!transfer)
        return;
    // The raw reports are emitted in the order they arrived, before the assembled body.
    for (const std::vector<unsigned char>& report : transfer->reports)
        notifyRx(std::make_shared<UsbPacket>(report));
    // A transfer with any other protocol id is passed on only as its raw UsbPackets.
    if (transfer->protocolId == KnxTunnel)
        notifyRx(std::make_shared<KnxPacket>(transfer->body));
    else if (transfer->protocolId == frame::usb::DeviceFeatureService)
        notifyRx(std::make_shared<DeviceFeaturePacket>(transfer->body, transfer->emiId));
}

}  // namespace vormek::access
