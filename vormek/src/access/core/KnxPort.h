// KnxPort: the abstract KNX access port, the base of the USB, tunnelling, routing and mock ports.
//
// It adds to the access port the interface's settings and device values as properties ("knx.*",
// access/core/PortKeys.h), the port's KnxStack, and the LocalDeviceManager through which it sets
// up and queries its own interface. What it does:
// - Device values are cached in properties: a getter reads the interface (through a virtual hook
//   whose KnxPort version asks the local device manager) only while its property is empty; a
//   setter writes the interface first and stores the value afterwards. Concrete ports replace the
//   hooks where their interface answers otherwise; the four protocol and layer hooks have no body.
// - Opening (openImpl, run last by each concrete port's openImpl): chooses and writes protocol
//   (cEMI, EMI1, EMI2) and layer (link layer, bus monitor, raw), applies the EMI1 fix-ups, and reads
//   the media types, the RF domain address and serial number of RF interfaces, the maximal APDU
//   length and whether the interface offers a local transport layer.
// - Sending: a concrete port's txImpl registers a scoped receive queue, writes the telegram and
//   calls waitConfirm, which waits for the interface's L_Data.con ("knx.l_data_confirm_timeout",
//   0x100A on time-out unless "knx.lazy_confirm"); a negative confirmation is a failed send. A port
//   whose link can end by itself (a tunnel that its server ends) wakes the waits when it does and
//   says so through isLinkUp: the wait then ends at once with PortClosedException (0x1018), since
//   the telegram may have gone out; that one is thrown to the sending port, which tells it to its
//   caller (the other failures of the wait are stored as the last error here). A sender that gave
//   up ends its wait the same way with SendAbandonedException (ConfirmWaits, wakeConfirmWaits);
//   the wait of any other sender goes on, however often it is woken. Such a port tells what ended
//   its link through linkEnd.
// - Receiving: concrete ports hand every received telegram, as cEMI, to notifyRx: the RF domain
//   filter, then listeners and stack, then the recognition of Reset.ind (event 8, which starts a
//   re-initialisation of the layer on a thread of its own), Connect.ind and Disconnect.ind.
// - Bus state: setKnxBusState stores the state and raises event 6 (connected) or 7 (disconnected).
//
// Events it raises beside the connector's: 6, 7, 8, 9 (KNX packet passed on), 10 (confirmation
// arrived), 11 (confirmation timed out), 13 (Connect.ind), 14 (Disconnect.ind).
// - Link end: open and close raise the link-end signal on the caller's thread before the link
//   changes, so that users of the link (the kernel's transport connections) end what they run over
//   it while it still carries telegrams, and never over a later link.
//
// Concrete ports close themselves in their destructors, before this base goes.
#pragma once

#include "access/core/AccessPort.h"
#include "access/core/ConfirmWaits.h"
#include "access/ldm/LocalDeviceManager.h"

#include <Poco/Logger.h>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vormek::stack {
class KnxStack;
}

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::access {

// True when the mask is not 0 and every bit of it is set in the value.
bool hasAllFlags(unsigned int value, unsigned int mask);

class KnxPort : public AccessPort
{
public:
    using Ptr = std::shared_ptr<KnxPort>;

    struct KnxBusStates {
        enum State : unsigned int
        {
            Unknown = 0,
            Disconnected = 1,
            Connected = 2,
        };
    };

    enum KnxPortEvent : unsigned long
    {
        KnxBusConnectedEvent = 6,
        KnxBusDisconnectedEvent = 7,
        LocalDeviceResetEvent = 8,
        KnxPacketReceivedEvent = 9,
        ConfirmReceivedEvent = 10,
        ConfirmTimeoutEvent = 11,
        ConnectIndEvent = 13,
        DisconnectIndEvent = 14,
    };

    // Raised on the thread that opens or closes the port, before the link changes: with true when
    // an open port is about to close (the link still carries telegrams), with false when a port
    // that is not open is about to open or close (whatever ran over an earlier link, one that
    // ended by itself, is gone with it). Slots run before the open or close goes on.
    using LinkEndSignal = boost::signals2::signal<void(bool linkUp)>;

    // Stops the reaction to events, waits for a running re-initialisation.
    ~KnxPort() override;

    // The link-end signal, then the connector's open or close.
    void open() override;
    void close() override;
    LinkEndSignal& getLinkEndSignal() { return _linkEnd; }

    // User-level write of one property: the device keys are written to the interface (a device key
    // whose "ro" attribute is set is refused like any read-only property), the others stored.
    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    void getConfigurationKeys(std::set<std::string>& keys) const override;
    void notifyRx(connector::PacketPtr packet) override;
    void resetProperties() override;

    // Security settings.
    virtual void clearSecurityProperties();
    // Passes "knx.keyring_id" to applyKeyringProjectImpl; any failure is swallowed.
    void applyKeyringProject();

    // Reads and writes of the interface; each read stores its result in its property.
    virtual bool readTransportLayerLocalSupported();
    virtual void writeTransportLayerLocal(bool on);
    virtual unsigned int readMaskVersion();
    virtual unsigned short readMediaTypes();
    virtual void writeIndividualAddress(unsigned int address);
    virtual unsigned int readIndividualAddress();
    virtual void writePlDomainAddress(unsigned int address);
    virtual unsigned int readPlDomainAddress();
    virtual void writeRfDomainAddress(const Poco::Dynamic::Var& address);
    virtual void readRfDomainAddress(std::vector<unsigned char>& address);
    virtual void writeSerialNumber(const Poco::Dynamic::Var& serialNumber);
    virtual void readSerialNumber(std::vector<unsigned char>& serialNumber);
    virtual void writeManufacturerId(unsigned int id);
    virtual unsigned int readManufacturerId();
    virtual void writeProgrammingMode(bool on);
    virtual bool readProgrammingMode();
    // At least 15: a smaller answer or a failed read gives 15; an already open device management
    // connection passes through.
    virtual unsigned int readMaxApduLength();

    // Cached device values: the property, read from the interface while it is empty.
    unsigned int getProtocol();
    // Read only over cEMI; otherwise an empty property gives 0.
    unsigned int getLayer();
    unsigned int getSupportedProtocols();
    unsigned int getSupportedLayers();
    unsigned int getMaskVersion();
    // Read over cEMI, otherwise (or when that read fails) derived from the mask version's medium.
    unsigned short getMediaTypes();
    unsigned int getIndividualAddress();
    unsigned int getManufacturerId();
    std::vector<unsigned char> getRfDomainAddress();
    std::vector<unsigned char> getSerialNumber();
    bool isTransportLayerLocalSupported();
    unsigned int getMaxApduLength();
    std::string getMaskVersionText();
    std::string getMediaTypesText();

    // Plain settings.
    bool isFilterRfDomainAddress() const;
    void setFilterRfDomainAddress(bool on);
    bool isLazyConfirm() const;
    bool isRouteTransportPacket() const;
    void setRouteTransportPacket(bool on);

    // Device values written to the interface, then stored.
    void setIndividualAddress(unsigned int address);
    void setManufacturerId(unsigned int id);
    void setRfDomainAddress(const std::vector<unsigned char>& address);
    void setSerialNumber(const std::vector<unsigned char>& serialNumber);

    // Protocol and layer: checked against the supported sets, written and (the protocol)
    // read back; failures are reported as last error.
    void setProtocol(unsigned int protocol);
    void setLayer(unsigned int layer);
    // Switches the interface's local transport layer on (saving the layer in force) or off
    // (restoring it); refused when the interface has none.
    void setTransportLayerLocal(bool on);
    // The choice of protocol and layer at open, each followed by its setter.
    void selectProtocol();
    void selectLayer();
    // The enumeration items of "knx.protocol" and "knx.layer" from the supported sets.
    void updateProtocolItems();
    void updateLayerItems();

    std::shared_ptr<stack::KnxStack> getKnxStack() const;
    LocalDeviceManager& getLocalDeviceManager();

    // The wait for the interface's confirmation of a sent telegram, on the queue that the sender
    // registered before it sent. SendAbandonedException when its sender gave up (ConfirmWaits),
    // which the sending port passes on as it is: no failure of the port.
    void waitConfirm(connector::ScopedQueueConnectorRxQueue& queue, const connector::PacketPtr& sent);
    // Wakes the confirmation waits of senders that may give up, so that those that did end theirs
    // at once (ConfirmWaits).
    void wakeConfirmWaits();
    // What ended the port's link without the port's doing (a tunnel that its server, its stream or
    // its heartbeat ended), while the port reads closed for it; empty when the port is open, was
    // closed or never opened, and for a port whose link cannot end by itself.
    virtual std::unique_ptr<Poco::Exception> linkEnd() const;
    bool isLDataReq(const connector::PacketPtr& packet) const;
    bool isLRawReq(const connector::PacketPtr& packet) const;
    void setKnxBusState(unsigned int state);
    // Transport-level packets enter the port's own packet stream only with "knx.route_transport_packet".
    void notifyTransportRx(connector::PacketPtr packet);
    void notifyTransportTx(connector::PacketPtr packet);
    // EMI1/EMI2 <-> cEMI by the port's protocol (other protocols pass the packet as it is); a
    // telegram that does not convert is logged and gives an empty pointer, so that it is neither
    // written to the interface nor passed on in the wrong format.
    connector::PacketPtr convertToEmiC(const connector::PacketPtr& packet);
    connector::PacketPtr convertFromEmiC(const connector::PacketPtr& packet);

protected:
    KnxPort();

    void initProperties();
    void openImpl() override;
    // Writes the current layer again (after the interface reported a local reset).
    void reinitializeImpl() override;

    virtual void applyKeyringProjectImpl(const std::string& keyringId);
    virtual unsigned int readSupportedProtocolsImpl() = 0;
    virtual void writeProtocolImpl(unsigned int protocol) = 0;
    virtual unsigned int readProtocolImpl() = 0;
    virtual unsigned int readSupportedLayersImpl() = 0;
    // Returns the layer in force afterwards.
    virtual unsigned int writeLayerImpl(unsigned int layer);
    virtual unsigned int readLayerImpl();
    virtual unsigned short readMediaTypesImpl();
    virtual unsigned int readMaskVersionImpl();

    // Handler of the port's own events: a local device reset starts the re-initialisation.
    void onEvent(unsigned long code);

    // Whether the link to the interface still stands, asked when a confirmation wait ends without
    // its confirmation. True unless a port's link can end by itself.
    virtual bool isLinkUp();

private:
    static Poco::Logger& logger();
    void reinitialize();
    unsigned short mediaTypesFromMaskVersion();
    void writeDeviceKey(const std::string& key, const Poco::Dynamic::Var& value);

    LocalDeviceManager _localDeviceManager;
    ConfirmWaits _confirmWaits;
    std::mutex _busStateLock;
    std::atomic<unsigned int> _savedLayer{0};
    std::thread _reinitializeThread;
    std::atomic<bool> _reinitializeIdle{true};
    boost::signals2::connection _eventConnection;
    LinkEndSignal _linkEnd;
};

}  // namespace vormek::access
