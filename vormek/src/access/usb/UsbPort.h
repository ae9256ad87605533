// UsbPort: the KNX port for KNX USB interfaces (type key "knx.usb"), USB HID devices that carry
// KNX telegrams and device-feature services in 64-byte HID reports.
//
// It is a KNX port like the others: services, the port holder and the user interface use it
// through its properties, open, send, the receive notification and close. What it adds:
// - a report transport with its USB driver below it (UsbPortTransport), made at every open on the
//   device at "knx.usb.index.internal" and dropped at every close, so each open starts afresh;
// - the device-feature services of the interface (supported and active EMI type, mask version,
//   bus connection status, manufacturer code), through which it chooses the protocol (cEMI or
//   EMI1; EMI2 is not offered over USB), reads the mask version and manufacturer code and follows
//   the interface's bus connection;
// - the glue between the KNX port's send and receive paths and the reports: telegrams go out
//   converted to the interface's protocol, each transfer's reports back to back, and come in
//   converted to cEMI. A telegram that does not convert is refused on the way out and dropped on
//   the way in.
// Closing puts the interface back into a neutral state (layer none over cEMI, no active EMI type
// otherwise). An open whose interface set-up fails closes the transport and device again.
//
// Threads: open, close, sends, feature reads and the hooks run on the caller's thread; received
// packets and the interface's bus-state reports arrive on the transport's receive worker, which
// also reports an unplugged device as event 5 (terminated); the port then stays formally open
// until it is closed, and its sends fail with "Interface not connected".
#pragma once

#include "access/core/KnxPort.h"

#include <Poco/Logger.h>
#include <boost/signals2/connection.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class UsbPortTransport;

class UsbPort : public KnxPort
{
public:
    using Ptr = std::shared_ptr<UsbPort>;

    // Device features of the interface.
    enum Feature : unsigned char
    {
        FeatureSupportedEmiTypes = 1,
        FeatureDeviceDescriptorType0 = 2,
        FeatureBusConnectionStatus = 3,
        FeatureManufacturerCode = 4,
        FeatureActiveEmiType = 5,
    };

    UsbPort();
    // Closes the port (ignoring failures) and drops the transport.
    ~UsbPort() override;

    using KnxPort::open;
    // Stores the index in "knx.usb.index.internal", then opens.
    void open(int index);

    // "USB<n> (<media types>) <individual address>" once both are known, else "USB<n>".
    std::string getDescription() const override;
    void resetProperties() override;
    bool isListed() const override;
    bool isEnabledByDefault() const override;
    // Over EMI1 the interface's manufacturer code feature, otherwise (and when that fails) local
    // device management.
    unsigned int readManufacturerId() override;

    // The USB identity: the property, asked from the open transport while it is empty.
    // Poco::NullPointerException naming "transport_" when neither is there.
    unsigned int getVendorId();
    unsigned int getProductId();
    std::string getManufacturerString();
    std::string getProductString();

    // Sends a Device Feature Get and waits for the response to it; the value is what follows the
    // feature id. On a closed port it logs a warning and leaves the value as it is.
    // Poco::TimeoutException when no response comes; "Unexpected Feature Response" (0x1000) when
    // the response is for another feature.
    void readFeature(unsigned char featureId, std::vector<unsigned char>& value);
    void sendFeatureGet(unsigned char featureId);
    // Device Feature Set of the body (feature id, then value); no response is awaited.
    void writeFeature(const std::vector<unsigned char>& body);
    // Reads the bus connection status into "knx.knx_bus_state"; failures are logged only.
    void readBusState();

protected:
    void enumerateImpl(std::vector<utility::PropertyCollection>& endpoints) override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() override;
    void txImpl(connector::PacketPtr packet) override;

    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int readMaskVersionImpl() override;

    // Writes the telegram, converted to the interface's protocol, to the interface.
    void sendKnxToBus(const connector::PacketPtr& packet);

    std::shared_ptr<UsbPortTransport> transport() const;
    // Connects the port to the transport's packets and events (after letting go of the previous
    // one); openImpl sets the driver's transport, a subclass may bring its own.
    void setTransport(std::shared_ptr<UsbPortTransport> transport);

private:
    static Poco::Logger& logger();

    void initProperties();
    // Disconnects, closes and drops the transport.
    void releaseTransport();
    void onTransportRx(const connector::PacketPtr& packet);
    void onTransportTx(const connector::PacketPtr& packet);

    // Encodes the body and sends its reports back to back; sender names the caller in the warning
    // logged when no transport is open.
    void sendTransfer(const std::vector<unsigned char>& body, unsigned char protocolId, unsigned char id,
                      const char* sender);
    unsigned int featureTimeoutMs();
    unsigned char protocolToUsbEmiType(unsigned int protocol);
    void applyBusConnectionStatus(unsigned char status);
    unsigned int identityNumber(const std::string& key, unsigned int (UsbPortTransport::*read)());
    std::string identityText(const std::string& key, std::string (UsbPortTransport::*read)());

    mutable std::mutex _transportLock;  // guards _transport
    std::shared_ptr<UsbPortTransport> _transport;
    // Keeps the reports of one transfer together on the device.
    std::mutex _transferLock;
    boost::signals2::connection _rxConnection;
    boost::signals2::connection _txConnection;
    boost::signals2::connection _eventConnection;
};

}  // namespace vormek::access
