// TunnelingPort: the KNX access port that reaches the bus through a KNXnet/IP server (an IP
// interface or router) over a tunnelling connection (type key "knx.ip.tunneling").
//
// It is a KNX port like the USB port: services, the port holder and the user interface use it
// through its properties, open, send, the receive notification and close. Underneath it owns two
// client connections to the same server:
// - the tunnel (TunnelingConnector), which carries the KNX telegrams and offers the tunnelling
//   feature services of tunnelling version 2 (manufacturer code, maximal APDU length, bus state,
//   the tunnel's individual address);
// - the management connection (DeviceConfigurationConnector, closing itself when idle), which
//   carries cEMI local management and cEMI transport-layer telegrams and is connected only when
//   such a telegram is sent. Local device management of this port therefore runs over it.
// At every open the server's self-description is read (KnxNetIpDeviceDescriptionReader) and
// written into the port's properties (applyDeviceDescription, also used by the port enumerator);
// a server that secures tunnelling or management is refused: this port never opens a secured
// connection, so the password and authentication code are only kept (never logged, described or
// listed among the configuration keys). A server that leaves the description request unanswered
// (one attempt) is tried with the tunnel's connect: the port opens without the description's
// values when it connects (over UDP for that open; the transport set stays for the next), and
// fails with "Nothing answered at <server>:<port>" when it does not.
// An open that its owner abandons (Connector::abandon) gives up its waits at once and ends as a
// failed open does, disconnecting a tunnel the server granted meanwhile.
//
// Threads: open, close, send and property operations run on the caller's thread (close ends a
// running management connection on a helper thread beside the tunnel, and waits for it); the
// packets and events of both connections reach the port at once on the thread that reports them
// (the connection's receive worker, a sender, the closer; the connections have no notification
// thread of their own) and go on only through its property collection, its bus state and its
// notifications, which the port's own notification thread delivers. The port's isOpen follows the
// tunnel's connected flag, so a tunnel ended without the port's doing makes the port report closed.
// What ended it (a corrupt stream, the server's close of its stream or its DISCONNECT_REQUEST, a
// heartbeat that gave up, a telegram the server refused or left unacknowledged) is the port's last
// error before the port reads closed (the tunnel tells it first, on the thread that ends it), so
// whoever finds the port closed finds why (linkEnd tells it too). Then come the tunnel's events 3, 5
// and 4: at 5 the port forgets the bus state and the tunnel address, as a close does; at 4 it wakes
// its waits, so that a telegram waiting for its confirmation fails at once with PortClosedException.
// Its sends fail at once (PortOpenException naming that end) and so do its feature requests (that
// end itself); that end stays its last error until the next open, whatever fails after it, and the
// next open connects again. A closed port, or one whose open failed, fails them with
// PortOpenException. A telegram that the server refuses fails with the refusal (KnxNetIpException,
// whatever the status), also on a tunnel that stays up because the server only cannot reach its KNX
// subnet (status 0x27).
#pragma once

#include "access/core/KnxPort.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/tunneling/details/KnxNetIpTimings.h"

#include <Poco/Logger.h>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vormek::access {

class TunnelingConnector;
class DeviceConfigurationConnector;

class TunnelingPort : public KnxPort
{
public:
    using Ptr = std::shared_ptr<TunnelingPort>;

    // Values of "knx.ip.tunneling.transport_protocol" (and bits 0 and 1 of the supported set).
    static constexpr unsigned int TransportUdp = 1;
    static constexpr unsigned int TransportTcp = 2;

    TunnelingPort();
    // Closes the port, then drops the connections to both connectors and destroys them.
    ~TunnelingPort() override;

    // The KNX port's close; a port whose tunnel ended by itself (already reporting closed) has
    // its connectors closed all the same, so that no worker of the port runs once close returns.
    void close() override;

    // "<server> (<tunnel address>) <device name>", "<server> <device name>" or the server address,
    // from the stored values ("TunnelingPort" when that fails). Every packet is stamped with it, so
    // it never asks the interface.
    std::string getDescription() const override;
    // The tunnel address, the additional addresses, the device name and the user id are written
    // to the server or applied; every other key goes to the KNX port.
    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    void getConfigurationKeys(std::set<std::string>& keys) const override;
    void resetProperties() override;
    bool isListed() const override;
    bool isEnabledByDefault() const override;

    void clearSecurityProperties() override;
    // Off closes a running management connection (which serves the local transport layer here).
    void writeTransportLayerLocal(bool on) override;
    void writeIndividualAddress(unsigned int address) override;
    unsigned int readIndividualAddress() override;
    void writeManufacturerId(unsigned int id) override;
    unsigned int readManufacturerId() override;
    void writeProgrammingMode(bool on) override;
    bool readProgrammingMode() override;
    unsigned int readMaxApduLength() override;

    std::string getIpAddress() const;
    void setIpAddress(const std::string& address);
    unsigned short getServerPort() const;
    void setServerPort(unsigned short port);
    unsigned char getSecurityUserId() const;
    void setSecurityUserId(unsigned char userId);
    void setSecurityAuthenticationCode(const std::string& code);
    void setSecurityPassword(const std::string& password);
    bool isTunnelingSecure() const;

    // Read through local device management while the property is missing or empty.
    std::vector<unsigned short> getAdditionalIndividualAddresses();
    // Taken from the tunnel's connect response while the property is missing or empty.
    unsigned short getTunnelIndividualAddress();
    // Read through local device management while the property is missing or empty.
    std::string getDeviceName();

    // Gives the tunnel another individual address: through the server's additional-address table
    // (tunnelling version 1) or the tunnelling feature (version 2 or higher).
    void setTunnelIndividualAddress(unsigned short address);
    // Writes the server's additional individual addresses; a refused write re-reads them.
    void setAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses);

    // Writes a server's description into port properties (the port's own, or a port description
    // of the enumerator): addresses, device data, versions, security, transport protocols and
    // tunnelling slots with the attributes that depend on them.
    static void applyDeviceDescription(utility::PropertyCollection& collection, const KnxNetIpDevice& device);
    // The items of "knx.ip.tunneling.transport_protocol" from the supported transport protocols.
    static void updateTransportProtocolItems(utility::PropertyCollection& collection);

    // Waits and periods of both connections and the wait for each description answer; the
    // defaults are the protocol's, embedders and tests may shorten them (set before open).
    void setConnectionTimings(const KnxNetIpTimings& timings);
    void setDescriptionResponseTimeout(unsigned int milliseconds);

protected:
    // The tunnelling servers found by a device search on every local interface.
    void enumerateImpl(std::vector<utility::PropertyCollection>& descriptions) override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() override;
    // The tunnel's connected flag.
    bool isLinkUp() override;
    // What ended the tunnel without the port's doing (the tunnel's end), until the next open or close.
    std::unique_ptr<Poco::Exception> linkEnd() const override;
    // The port's own waits, the server's description and both connections give up.
    void abandonImpl() override;
    void txImpl(connector::PacketPtr packet) override;

    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;

private:
    static Poco::Logger& logger();

    void initProperties();
    // The description read with the attempts given, written into the properties.
    void readDeviceDescription(int attempts);
    // Open's description (one attempt): empty when the server described itself; otherwise why it
    // did not (no answer, or no answer to the extended search), with the description's values
    // emptied. What the network reports passes.
    std::string describeForOpen();
    // The tunnel's connect at open; a connect that goes unanswered after an unanswered
    // description means that nothing answered at the address. A tunnel that connects without the
    // description is announced (a warning naming the transport it uses, and the one the port was
    // set to when that differs).
    void connectTunnel(const std::string& noDescription, unsigned char transport, unsigned int setTransport,
                       unsigned char core, unsigned short requested);
    // "KNXnet/IP UDP" or "KNXnet/IP TCP", the texts of the transport protocol's items.
    static std::string transportProtocolText(unsigned int protocol);
    // Sends over the management connection (management and transport-layer codes) or the tunnel.
    void routeTx(const connector::PacketPtr& packet);
    // A failed send (`underWay`: it had been handed on): its exception to the caller, stored as the
    // last error unless the tunnel ended without the port's doing: that end stays the last error.
    // Logged as "Error in txImpl, {}" unless the tunnel's close ended it under way.
    [[noreturn]] void failSend(const Poco::Exception& e, bool underWay);
    // PortOpenException (nothing was sent); when the tunnel ended by itself, naming what ended it
    // and carrying it as its nested exception.
    [[noreturn]] void throwNotOpen() const;
    // Stores what ends the tunnel without the port's doing as the last error (event 0); called by
    // the tunnel before it reads as ended.
    void keepTunnelEnd(const Poco::Exception& end);
    void onPacket(const connector::PacketPtr& packet, int direction);
    void onTunnelingFeatureInfo(const connector::PacketPtr& packet);
    void onTunnelEvent(unsigned long code);
    void onManagementEvent(unsigned long code);
    void closeConnections();
    // The bus state unknown and the tunnel address gone, as after a close (event 12).
    void forgetTunnel();

    unsigned int tunnelingVersion() const;
    bool isManagementSecure() const;

    std::shared_ptr<TunnelingConnector> _tunnel;
    std::shared_ptr<DeviceConfigurationConnector> _management;
    boost::signals2::connection _tunnelPacketConnection;
    boost::signals2::connection _managementPacketConnection;
    boost::signals2::connection _tunnelEventConnection;
    boost::signals2::connection _managementEventConnection;
    unsigned int _descriptionResponseTimeoutMs;
    // The server gave no description at the last open.
    std::atomic<bool> _withoutDescription{false};
};

}  // namespace vormek::access
