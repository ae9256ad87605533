// The USB port's device-feature services and the KNX port hooks answered through them: supported
// and active EMI type, mask version, manufacturer code, supported layers and bus state.
#include "access/usb/UsbPort.h"

#include "access/core/CheckedRead.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/usb/SupportedUsbDevices.h"
#include "access/usb/UsbPortKeys.h"
#include "access/usb/UsbPortTransport.h"
#include "connector/WaitForPacket.h"
#include "frame/usb/HIDReportFrame.h"

#include <fmt/format.h>

namespace vormek::access {

namespace {

constexpr int SupportedProtocolReads = 4;

// EMI types of the interface's active EMI type feature.
constexpr unsigned char UsbEmiNone = 0;
constexpr unsigned char UsbEmi1 = 1;
constexpr unsigned char UsbCEmi = 3;

// Bits of the supported EMI types feature.
constexpr unsigned int UsbSupportsEmi1 = 1;
// The feature value is masked with these two bits, so any other bit in the interface's answer,
// such as bit value 2, is dropped.
constexpr unsigned int UsbSupportsCEmi = 4;

unsigned int bigEndian16(const std::vector<unsigned char>& value)
{
    // The first two bytes are read as a big-endian number: {0x07, 0xB0} gives 0x07B0.
    return static_cast<unsigned int>(readByteAt(value, 0) << 8 | readByteAt(value, 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device features

void UsbPort::readFeature(unsigned char featureId, std::vector<unsigned char>& value)
{
    const auto transport = this->transport();
    if (!transport) {
        if (logger().warning())
            logger().warning("readFeature but transport is not open. Ignore it");
        return;
    }
    // The receive queue is attached before the Get is sent, so a response that arrives right after
    // the send is not missed. It detaches again when this method returns.
    connector::ScopedQueueConnectorRxQueue queue(*transport);
    sendFeatureGet(featureId);
    const connector::PacketPtr answer =
        connector::waitForPacket(queue, featureTimeoutMs(), [](const connector::PacketPtr& packet) {
            const auto feature = toDeviceFeaturePacket(packet, false);
            return feature && feature->getServiceId() == DeviceFeatureResponse;
        });
    const auto response = toDeviceFeaturePacket(answer, true);
    if (response->getBuffer().empty() || response->getFeatureId() != featureId)
        setLastError(AccessPortException("Unexpected Feature Response"));
    response->getFeatureValue(value);
}

void UsbPort::sendFeatureGet(unsigned char featureId)
{
    sendTransfer({featureId}, frame::usb::DeviceFeatureService, DeviceFeatureGet, "sendFeatureGet");
}

void UsbPort::writeFeature(const std::vector<unsigned char>& body)
{
    sendTransfer(body, frame::usb::DeviceFeatureService, DeviceFeatureSet, "writeFeature");
}

unsigned int UsbPort::featureTimeoutMs()
{
    const auto transport = this->transport();
    // The vendor id is cached from the open transport when the property is empty. The product id
    // is only fetched for the maker's vendor, the only case where it changes the timeout.
    if (transport && isPropertyEmpty(keys::UsbVendorId))
        setProperty(keys::UsbVendorId, transport->getVendorId());
    const auto vendor = getProperty(keys::UsbVendorId, 0u).convert<unsigned int>();
    // Example: any other vendor goes to deviceFeatureTimeoutMs(vendor, 0), which gives 1000 ms.
    if (vendor != MakerVendorId)
        return deviceFeatureTimeoutMs(vendor, 0);
    if (transport && isPropertyEmpty(keys::UsbProductId))
        setProperty(keys::UsbProductId, transport->getProductId());
    return deviceFeatureTimeoutMs(vendor, getProperty(keys::UsbProductId, 0u).convert<unsigned int>());
}

// ---------------------------------------------------------------------------------------------
// Protocols and layers

unsigned int UsbPort::readSupportedProtocolsImpl()
{
    if (logger().information())
        logger().information("readSupportedProtocolsImpl");
    unsigned int types = 0;
    // The feature is read up to four times while it answers 0, and each try is a full round trip
    // with its own timeout. After the fourth 0, the error is logged and 0 goes on to the masking
    // below.
    for (int read = 1; read <= SupportedProtocolReads; ++read) {
        std::vector<unsigned char> value;
        readFeature(FeatureSupportedEmiTypes, value);
        types = bigEndian16(value);
        if (types != 0)
            break;
        if (read < SupportedProtocolReads) {
            if (logger().warning())
                logger().warning("Warning! Rcvd supported protocols is 0. Try it again.(Reason: No bus connection or "
                                 "device error)");
        } else if (logger().error()) {
            logger().error("rcvd supported protocols is 0");
        }
    }
    // EMI2 is not offered over USB.
    unsigned int result = types & (UsbSupportsEmi1 | UsbSupportsCEmi);
    // When EMI1 is offered, "none" is added as well. Example: answer 0x0005 gives 0x05, then 0x15
    // with ProtocolNone (16); an answer of 0x0004 stays 0x04.
    if (hasAllFlags(result, ProtocolEmi1) || hasAllFlags(result, ProtocolEmi2))
        result |= ProtocolNone;
    return result;
}

unsigned int UsbPort::readProtocolImpl()
{
    std::vector<unsigned char> value;
    readFeature(FeatureActiveEmiType, value);
    // An empty or unknown first byte is reported as UnsupportedProtocolException.
    switch (readByteAt(value, 0)) {
    case UsbEmiNone:
        return ProtocolNone;
    case UsbEmi1:
        return ProtocolEmi1;
    case UsbCEmi:
        return ProtocolCEmi;
    default:
        setLastError(UnsupportedProtocolException());
    }
}

void UsbPort::writeProtocolImpl(unsigned int protocol)
{
    // The body is the feature id followed by the EMI type. No response is awaited, so this does
    // not confirm that the interface switched.
    writeFeature({FeatureActiveEmiType, protocolToUsbEmiType(protocol)});
}

unsigned char UsbPort::protocolToUsbEmiType(unsigned int protocol)
{
    switch (protocol) {
    case ProtocolEmi1:
        return UsbEmi1;
    case ProtocolCEmi:
        return UsbCEmi;
    case ProtocolNone:
        return UsbEmiNone;
    default:
        setLastError(UnsupportedProtocolException());
    }
}

unsigned int UsbPort::readSupportedLayersImpl()
{
    // Over EMI1 the layers are fixed and the interface is not asked. Over cEMI they come from
    // local device management with LayerNone added, and without a protocol the answer is 0.
    const unsigned int protocol = getProtocol();
    if (protocol == ProtocolEmi1)
        return LayerLink | LayerBusmonitor;
    if (protocol != ProtocolCEmi)
        return 0;
    try {
        return getLocalDeviceManager().readSupportedLayers() | LayerNone;
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Read supported layers (optional property) via 'LocalDeviceManager' failed: "
                                         "{} use standard values (LinkLayer, Busmon and Raw)",
                e.displayText()));
        // This fallback is taken on any Poco::Exception from local device management, so a failed
        // read never fails this call over cEMI.
        return LayerLink | LayerBusmonitor | LayerRaw | LayerNone;
    }
}

// ---------------------------------------------------------------------------------------------
// Device values

unsigned int UsbPort::readMaskVersionImpl()
{
    if (logger().information())
        logger().information("UsbPort::readMaskVersionImpl(.)");
    // The mask version is tried in three steps: the descriptor feature, then local device
    // management, then, over cEMI only, a value assumed from the medium.
    try {
        std::vector<unsigned char> value;
        readFeature(FeatureDeviceDescriptorType0, value);
        return bigEndian16(value);
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Read mask version via 'Device Feature Get' failed: {}; -> Workaround, try "
                                         "via LocalDeviceManager",
                e.displayText()));
    }
    try {
        return getLocalDeviceManager().readMaskVersion();
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Read mask version via 'LocalDeviceManager' failed: {}", e.displayText()));
        // A bare throw rethrows the local device management error that was caught, so outside cEMI
        // the caller sees that error.
        if (getProtocol() != ProtocolCEmi)
            throw;
        unsigned int assumed = 0;
        // The medium must be exactly one of the three listed values; a combined value such as 0x06
        // rethrows.
        switch (getProperty(keys::MediaTypes, 0u).convert<unsigned int>()) {
        case 0x02:  // TP1
            assumed = 0x0310;
            break;
        case 0x04:  // PL110
            assumed = 0x1310;
            break;
        case 0x10:  // RF
            assumed = 0x2310;
            break;
        default:
            throw;
        }
        if (logger().warning())
            logger().warning(fmt::format("Workaround, assume it's 0x{:04X}", assumed));
        return assumed;
    }
}

unsigned int UsbPort::readManufacturerId()
{
    const unsigned int protocol = getProtocol();
    // Only EMI1 and EMI2 try the feature. cEMI and the no-protocol case go straight to the base
    // class, as does any feature failure, which is logged only at information level.
    if (protocol == ProtocolEmi1 || protocol == ProtocolEmi2) {
        try {
            std::vector<unsigned char> value;
            readFeature(FeatureManufacturerCode, value);
            return bigEndian16(value);
        } catch (const Poco::Exception& e) {
            if (logger().information())
                logger().information(fmt::format(
                    "Read manufacturer id via 'Device Feature Get' failed: {}; -> Try via LocalDeviceManager",
                    e.displayText()));
        }
    }
    return KnxPort::readManufacturerId();
}

// ---------------------------------------------------------------------------------------------
// Bus state

void UsbPort::readBusState()
{
    try {
        std::vector<unsigned char> value;
        readFeature(FeatureBusConnectionStatus, value);
        // An empty answer leaves the bus state unchanged; this also happens on a closed port,
        // where readFeature returns without touching the value.
        if (!value.empty())
            applyBusConnectionStatus(value.front());
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Warning! Ignore error in read bus state: {}", e.displayText()));
    }
}

void UsbPort::applyBusConnectionStatus(unsigned char status)
{
    // Any status other than 0 or 1 sets the state to Unknown instead of failing.
    switch (status) {
    case 1:
        setKnxBusState(KnxBusStates::Connected);
        break;
    case 0:
        setKnxBusState(KnxBusStates::Disconnected);
        break;
    default:
        setKnxBusState(KnxBusStates::Unknown);
    }
}

}  // namespace vormek::access
