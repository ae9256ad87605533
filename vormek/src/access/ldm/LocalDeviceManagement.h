// Local device management of a KNX interface: reading and writing the settings of the interface
// device itself (its layer, addresses, serial number, device name, programming mode ...), never of
// a device on the bus. LocalDeviceManagement is the back-end interface with one implementation per
// interface protocol (LocalDeviceManagementEmiC, LocalDeviceManagementEmi1,
// LocalDeviceManagementEmi2); the KNX port reaches them only through its LocalDeviceManager, which
// serialises the operations. The protocol and layer codes here are shared with the ports.
//
// The back-ends exchange telegrams with the interface through the owning port, in the caller's
// thread, and verify their writes by reading the value back (the verify* checks below).
#pragma once

#include "connector/Packet.h"
#include "knx/AbstractFormatter.h"

#include <memory>
#include <string>
#include <vector>

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::access {

class KnxPort;

// The interface protocol; single bits, so that a set of supported protocols is their bitwise or.
enum Protocol : unsigned int
{
    ProtocolEmi1 = 1,
    ProtocolEmi2 = 2,
    ProtocolCEmi = 4,
    ProtocolNone = 16,
};

// The communication mode of the interface; single bits, so that a set of supported layers is
// their bitwise or.
enum Layer : unsigned int
{
    LayerLink = 1,
    LayerBusmonitor = 2,
    LayerRaw = 4,
    LayerTransport = 8,
    LayerApplication = 16,
    LayerTransportLocal = 32,
    LayerNone = 0x8000,
    LayerObjectServer = 0x1000000,
};

class LocalDeviceManagement
{
public:
    using Ptr = std::shared_ptr<LocalDeviceManagement>;

    // The port owns the manager that owns the back-end: the back-end never outlives it.
    explicit LocalDeviceManagement(KnxPort& port);
    virtual ~LocalDeviceManagement();

    LocalDeviceManagement(const LocalDeviceManagement&) = delete;
    LocalDeviceManagement& operator=(const LocalDeviceManagement&) = delete;

    // An operation that the protocol cannot serve throws UnsupportedLocalDeviceMgmtPropertyException.
    virtual void restart();
    // Returns the layer in effect afterwards.
    virtual unsigned int writeLayer(unsigned int layer) = 0;
    virtual unsigned int readLayer() = 0;
    virtual unsigned int readSupportedLayers() = 0;
    virtual unsigned int readMaskVersion() = 0;
    // Bit 1 TP1, bit 2 PL110, bit 4 RF, bit 5 IP.
    virtual unsigned short readMediaTypes() = 0;
    virtual void writeIndividualAddress(unsigned int address) = 0;
    virtual unsigned int readIndividualAddress() = 0;
    virtual void writePlDomainAddress(unsigned int address) = 0;
    virtual unsigned int readPlDomainAddress() = 0;
    virtual void writeRfDomainAddress(const std::vector<unsigned char>& address) = 0;
    virtual std::vector<unsigned char> readRfDomainAddress() = 0;
    virtual void writeSerialNumber(const std::vector<unsigned char>& serialNumber) = 0;
    virtual std::vector<unsigned char> readSerialNumber() = 0;
    virtual void writeErrorFlags(unsigned int flags) = 0;
    virtual unsigned int readErrorFlags() = 0;
    virtual void writeAddressTableLength(unsigned int length) = 0;
    virtual unsigned int readAddressTableLength() = 0;
    virtual void writeIndividualAddressKnxNetIp(unsigned short address) = 0;
    virtual unsigned short readIndividualAddressKnxNetIp() = 0;
    virtual void writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses) = 0;
    virtual std::vector<unsigned short> readAdditionalIndividualAddresses() = 0;
    virtual void writeAdditionalIndividualAddress(unsigned short index, unsigned short address) = 0;
    virtual std::vector<unsigned char> readMacAddress() = 0;
    virtual void writeDeviceName(const std::string& name) = 0;
    virtual std::string readDeviceName() = 0;
    virtual void writeProgrammingMode(bool on) = 0;
    virtual bool readProgrammingMode() = 0;
    virtual void writeManufacturerId(unsigned short id) = 0;
    virtual unsigned short readManufacturerId() = 0;
    // 15 without any exchange; overridden where the interface can tell.
    virtual unsigned short readMaxApduLength();

protected:
    KnxPort& port() const { return _port; }

    // The write checks: read the value back and throw WriteLocalDeviceMgmtException (0x1008) with
    // the text when it differs. An exception of the read-back passes unchanged.
    void verifyLayer(unsigned int layer, const std::string& text);
    void verifyIndividualAddress(unsigned int address, const std::string& text);
    void verifyIndividualAddressKnxNetIp(unsigned short address, const std::string& text);
    void verifyPlDomainAddress(unsigned int address, const std::string& text);
    void verifyRfDomainAddress(const std::vector<unsigned char>& address, const std::string& text);
    void verifySerialNumber(const std::vector<unsigned char>& serialNumber, const std::string& text);
    void verifyErrorFlags(unsigned int flags, const std::string& text);
    void verifyAddressTableLength(unsigned int length, const std::string& text);
    void verifyAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses, const std::string& text);
    void verifyDeviceName(const std::string& name, const std::string& text);
    void verifyManufacturerId(unsigned short id, const std::string& text);

    // Throws UnsupportedLocalDeviceMgmtPropertyException (0x1007) with the text.
    [[noreturn]] static void unsupported(const std::string& text);

    // Encodes the telegram into a KNX packet of its size and sends it through the port, in the
    // calling thread.
    void sendTelegram(knx::AbstractFormatter& telegram);
    // Waits up to timeoutMs for the first KNX packet that the expected telegram (or the first of
    // several, tried in order) decodes validly; the matching telegram keeps the values. A missing
    // answer becomes TelegramTimeoutException (0x1017) with the name as its text.
    connector::PacketPtr waitTelegram(connector::ScopedQueueConnectorRxQueue& queue, knx::AbstractFormatter& expected,
                                      const std::string& name, unsigned int timeoutMs);
    connector::PacketPtr waitTelegram(connector::ScopedQueueConnectorRxQueue& queue,
                                      const std::vector<knx::AbstractFormatter*>& expected, const std::string& name,
                                      unsigned int timeoutMs);

private:
    KnxPort& _port;
};

}  // namespace vormek::access
