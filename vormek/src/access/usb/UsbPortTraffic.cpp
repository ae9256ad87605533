// The USB port's transport: open and close with the interface's set-up and neutral state, the
// send path to the reports and the receive path from them.
#include "access/usb/UsbPort.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/usb/UsbPortKeys.h"
#include "access/usb/UsbPortTransport.h"
#include "access/usb/details/UsbPortTransportDriver.h"
#include "describe/MessageCodes.h"
#include "frame/usb/HIDReportFrame.h"

#include <fmt/format.h>

namespace vormek::access {

// ---------------------------------------------------------------------------------------------
// Transport

std::shared_ptr<UsbPortTransport> UsbPort::transport() const
{
    std::lock_guard<std::mutex> guard(_transportLock);
    return _transport;
}

void UsbPort::setTransport(std::shared_ptr<UsbPortTransport> transport)
{
    _rxConnection.disconnect();
    _txConnection.disconnect();
    _eventConnection.disconnect();
    {
        std::lock_guard<std::mutex> guard(_transportLock);
        _transport = std::move(transport);
    }
    const auto current = this->transport();
    if (!current)
        return;
    _rxConnection =
        current->getRxPacketSignal().connect([this](connector::PacketPtr packet) { onTransportRx(packet); });
    _txConnection =
        current->getTxPacketSignal().connect([this](connector::PacketPtr packet) { onTransportTx(packet); });
    _eventConnection = current->getEventSignal().connect([this](unsigned long code) { notifyEvent(code); });
}

void UsbPort::releaseTransport()
{
    const auto current = transport();
    setTransport(nullptr);
    if (current)
        current->close();
}

bool UsbPort::isOpenImpl()
{
    return transport() != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Open and close

void UsbPort::openImpl()
{
    if (!transport())
        setTransport(std::make_shared<UsbPortTransportDriver>());
    try {
        transport()->open(getProperty(keys::UsbIndexInternal).convert<unsigned int>());
    } catch (const Poco::Exception& e) {
        // Nothing was opened, so there is no interface to put back into a neutral state.
        releaseTransport();
        if (logger().error())
            logger().error(fmt::format("Error in openImpl(): {}", e.displayText()));
        setLastError(e);
    }
    setProperty(keys::KnxBusState, static_cast<unsigned int>(KnxBusStates::Unknown));
    // What an earlier open read belongs to that session: this open reads the interface afresh.
    for (const std::string* key : {&keys::IndividualAddress, &keys::SupportedProtocols, &keys::SupportedLayers,
             &keys::MaskVersion, &keys::MediaTypes, &keys::ManufacturerId, &keys::MaxApduLength, &keys::IsTllSupported})
        removeProperty(*key);
    readBusState();
    try {
        KnxPort::openImpl();
    } catch (const Poco::Exception&) {
        // An interface that could not be set up is left closed, so the next open starts afresh.
        closeImpl();
        throw;
    }
    try {
        getIndividualAddress();
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Error while reading the individual address: {}", e.displayText()));
    }
}

void UsbPort::closeImpl()
{
    try {
        if (getProtocol() == ProtocolCEmi) {
            try {
                getLocalDeviceManager().writeLayer(LayerNone);
            } catch (const WriteLocalDeviceMgmtException&) {
                // The interface keeps a layer of its own; that is neutral enough.
            }
        } else {
            writeProtocolImpl(ProtocolNone);
        }
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Warning ignore error while closing, {}", e.displayText()));
    }
    releaseTransport();
}

// ---------------------------------------------------------------------------------------------
// Sending

void UsbPort::txImpl(connector::PacketPtr packet)
{
    try {
        if (!toKnxPacket(packet, false))
            return;
        connector::ScopedQueueConnectorRxQueue queue(*this);
        sendKnxToBus(packet);
        waitConfirm(queue, packet);
    } catch (const SendAbandonedException&) {
        throw;
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(fmt::format("Error in txImpl, {}", e.displayText()));
        setLastError(e);
    }
}

void UsbPort::sendKnxToBus(const connector::PacketPtr& packet)
{
    const unsigned int protocol = getProtocol();
    const connector::PacketPtr converted = convertFromEmiC(packet);
    if (!converted)
        throw InvalidTelegramException(fmt::format("The telegram cannot be sent as {}", knx::getEmiTypeName(protocol)));
    // Reported as sent before it goes, as the interface's confirmation may be read meanwhile.
    notifyTx(packet);
    sendTransfer(converted->getBuffer(), frame::usb::KnxTunnel, protocolToUsbEmiType(protocol), "sendKnxToBus");
}

void UsbPort::sendTransfer(const std::vector<unsigned char>& body, unsigned char protocolId, unsigned char id,
                           const char* sender)
{
    const std::vector<TransportPacket::Ptr> reports = encodeHidReports(body, protocolId, id);
    // One transfer at a time, so no other report gets between the reports of a transfer.
    std::lock_guard<std::mutex> guard(_transferLock);
    const auto transport = this->transport();
    for (const TransportPacket::Ptr& report : reports) {
        if (transport)
            transport->send(report);
        else if (logger().warning())
            logger().warning(fmt::format("{} but transport is not open. Ignore it", sender));
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void UsbPort::onTransportRx(const connector::PacketPtr& packet)
{
    if (toKnxPacket(packet, false)) {
        // A telegram that does not convert to cEMI is dropped (the conversion logs it).
        if (const connector::PacketPtr converted = convertToEmiC(packet))
            notifyRx(converted);
    } else if (const auto feature = toDeviceFeaturePacket(packet, false)) {
        // Responses are taken by the scoped queue of a waiting feature read.
        if (feature->getServiceId() != DeviceFeatureInfo || feature->getFeatureId() != FeatureBusConnectionStatus)
            return;
        std::vector<unsigned char> value;
        feature->getFeatureValue(value);
        if (!value.empty())
            applyBusConnectionStatus(value.front());
    } else if (toTransportPacket(packet, false)) {
        notifyTransportRx(packet);
    }
}

void UsbPort::onTransportTx(const connector::PacketPtr& packet)
{
    if (toTransportPacket(packet, false))
        notifyTransportTx(packet);
}

}  // namespace vormek::access
