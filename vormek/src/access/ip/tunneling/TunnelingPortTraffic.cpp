// The tunnelling port's traffic: open with the server's description and the tunnel's connect,
// close, the send over the tunnel or the management connection with the wait for the
// confirmation, the receive path of both connections with the tunnelling feature infos, the
// connection events, and the device values the port answers itself or through tunnelling features.
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/details/ByteOrder.h"
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "connector/QueueConnector.h"
#include "connector/TagPacket.h"
#include "describe/MessageCodes.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Net/NetException.h>
#include <fmt/format.h>

#include <future>
#include <optional>

namespace vormek::access {

namespace {

constexpr std::size_t HeaderLength = 6;
constexpr unsigned char CoreFamily = 2;
constexpr unsigned char TunnellingFamily = 4;

constexpr unsigned char FeatureBusConnectionStatus = 3;
constexpr unsigned char FeatureManufacturerCode = 4;
constexpr unsigned char FeatureIndividualAddress = 6;
constexpr unsigned char FeatureMaxApduLength = 7;
constexpr unsigned char FeatureEnableInfo = 8;

std::optional<Poco::Dynamic::Var> propertyIfAny(const utility::PropertyCollection& collection, const std::string& key)
{
    if (!collection.hasProperty(key))
        return std::nullopt;
    return collection.getProperty(key);
}

void restoreProperty(utility::PropertyCollection& collection, const std::string& key,
                     const std::optional<Poco::Dynamic::Var>& value)
{
    if (value)
        collection.setProperty(key, *value);
    else
        collection.removeProperty(key);
}

void closeQuietly(connector::Connector& connection)
{
    try {
        connection.close();
    } catch (...) {
        // The connection is given up either way.
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Server description

void TunnelingPort::readDeviceDescription(int attempts)
{
    if (logger().debug())
        logger().debug("read properties via device descriptions");
    KnxNetIpDeviceDescriptionReader reader;
    reader.setResponseTimeout(_descriptionResponseTimeoutMs);
    reader.setAttempts(attempts);
    reader.setGiveUp([this] { return isAbandoned(); });
    const KnxNetIpDevice& device = reader.readDescription(
        getProperty(keys::NetworkInterface).convert<std::string>(), getIpAddress(), getServerPort(),
        getProperty(keys::TunnelingUseNatMode).convert<bool>());
    {
        const connector::PropertyChangeBatch batch(*this);
        applyDeviceDescription(*this, device);
    }
    // Reset first: the setter announces only changes, and every description that carries a
    // medium status is to announce the bus state.
    const int state = isPropertyEmpty(keys::KnxBusState) ? 0 : getProperty(keys::KnxBusState).convert<int>();
    if (state != 0) {
        setProperty(keys::KnxBusState, static_cast<unsigned int>(KnxBusStates::Unknown));
        setKnxBusState(static_cast<unsigned int>(state));
    }
}

std::string TunnelingPort::describeForOpen()
{
    std::string noDescription;
    try {
        readDeviceDescription(1);
        _withoutDescription.store(false);
        return noDescription;
    } catch (const Poco::Net::NetException&) {
        throw;
    } catch (const Poco::Exception& e) {
        noDescription = e.message().empty() ? e.displayText() : e.message();
    }
    _withoutDescription.store(true);
    // The values of an earlier description are not this server's: emptied, the address settings
    // kept. What is known without a description is what every tunnelling server offers: core and
    // tunnelling in their first versions, over UDP; this open goes over UDP. The transport set and
    // the ones offered stay: the next description decides them again.
    const std::string server = getIpAddress();
    const Poco::Dynamic::Var networkInterface = getProperty(keys::NetworkInterface);
    const std::optional<Poco::Dynamic::Var> transport = propertyIfAny(*this, keys::TunnelingTransportProtocol);
    const std::optional<Poco::Dynamic::Var> transports =
        propertyIfAny(*this, keys::TunnelingSupportedTransportProtocols);
    KnxNetIpDevice unknown;
    unknown.setServiceFamilies({{CoreFamily, 1}, {TunnellingFamily, 1}});
    {
        const connector::PropertyChangeBatch batch(*this);
        applyDeviceDescription(*this, unknown);
        setProperty(keys::TunnelingIpAddress, server);
        setProperty(keys::NetworkInterface, networkInterface);
        restoreProperty(*this, keys::TunnelingTransportProtocol, transport);
        restoreProperty(*this, keys::TunnelingSupportedTransportProtocols, transports);
        updateTransportProtocolItems(*this);
        for (const std::string* key : {&keys::IndividualAddress, &keys::TunnelingMacAddress, &keys::SerialNumber,
                                       &keys::ProgrammingMode, &keys::MaskVersion, &keys::MaxApduLength})
            removeProperty(*key);
    }
    return noDescription;
}

void TunnelingPort::connectTunnel(const std::string& noDescription, unsigned char transport,
                                  unsigned int setTransport, unsigned char core, unsigned short requested)
{
    const bool described = noDescription.empty();
    const auto networkInterface = getProperty(keys::NetworkInterface).convert<std::string>();
    const std::string server = getIpAddress();
    const unsigned short port = getServerPort();
    const bool natMode = getProperty(keys::TunnelingUseNatMode).convert<bool>();
    _tunnel->setCoreVersion(core);
    _tunnel->setRequestedIndividualAddress(requested);
    try {
        _tunnel->openConnection(networkInterface, server, port, transport, natMode);
    } catch (const NoResponseLocalDeviceException&) {
        if (described)
            throw;
        throw NoResponseLocalDeviceException(fmt::format(
            "Nothing answered at {}:{}, neither the description request nor the connect request", server, port));
    }
    if (!described && logger().warning()) {
        // Without the description only UDP is known to work: a port set to TCP says so.
        const std::string unlike = setTransport != 0 && setTransport != transport
            ? fmt::format(", not over {} as set", transportProtocolText(setTransport))
            : std::string();
        logger().warning(fmt::format(
            "The server at {}:{} gave no description ({}); the port opens without it over {}{}", server, port,
            noDescription, transportProtocolText(transport), unlike));
    }
    _management->setCoreVersion(core);
    _management->setConnectionParameters(networkInterface, server, port, transport, natMode);
}

// ---------------------------------------------------------------------------------------------
// Open and close

void TunnelingPort::openImpl()
{
    // Steps of an open are traces: the caller learns the outcome from open itself.
    if (logger().debug())
        logger().debug(fmt::format("open({}) ...", getIpAddress()));
    try {
        closeConnections();

        const int requested = isPropertyEmpty(keys::TunnelRequestedIndividualAddress)
            ? 0
            : getProperty(keys::TunnelRequestedIndividualAddress).convert<int>();
        setProperty(keys::TunnelIndividualAddress, static_cast<unsigned int>(requested));
        removeProperty(keys::IndividualAddress);
        removeProperty(keys::AdditionalIndividualAddresses);
        setProperty(keys::KnxBusState, static_cast<unsigned int>(KnxBusStates::Unknown));

        const unsigned int setTransport = isPropertyEmpty(keys::TunnelingTransportProtocol)
            ? 0
            : getProperty(keys::TunnelingTransportProtocol).convert<unsigned int>();
        const std::string noDescription = describeForOpen();
        const bool described = noDescription.empty();
        if (!getProperty(keys::KeyringId).convert<std::string>().empty())
            applyKeyringProject();

        const auto transport = static_cast<unsigned char>(
            described ? getProperty(keys::TunnelingTransportProtocol).convert<int>() : TransportUdp);
        const bool tunnelingSecure = getProperty(keys::TunnelingSecure, false).convert<bool>();
        if (tunnelingSecure || isManagementSecure())
            throw AccessPortException("Security is not supported");

        const auto core = getProperty(keys::TunnelingCoreVersion).convert<unsigned char>();
        connectTunnel(noDescription, transport, setTransport, core, static_cast<unsigned short>(requested));

        setProperty(keys::TunnelIndividualAddress, _tunnel->getTunnelIndividualAddress());

        KnxPort::openImpl();
        try {
            getIndividualAddress();
        } catch (const Poco::Exception& e) {
            // Without a description only the server's local management knows it; a server that
            // refuses to tell leaves it unknown.
            if (described)
                throw;
            if (logger().warning())
                logger().warning("The server's individual address is unknown: " + e.displayText());
        }
        if (tunnelingVersion() > 1)
            _tunnel->writeFeature(FeatureEnableInfo, {1});

        utility::setVisible(*this, keys::TunnelRequestedIndividualAddress, false);
        notifyEvent(connector::PropertiesChangedEvent);
    } catch (...) {
        closeConnections();
        // A port that did not open shows nothing of a server it reached before: neither its name
        // in the port's text nor its programming mode nor a tunnel address (the bus state went to
        // unknown above).
        removeProperty(keys::TunnelingDeviceName);
        removeProperty(keys::ProgrammingMode);
        removeProperty(keys::TunnelIndividualAddress);
        throw;
    }
    if (logger().debug())
        logger().debug("... done openImpl()");
}

void TunnelingPort::closeImpl()
{
    forgetTunnel();
    closeConnections();
}

void TunnelingPort::forgetTunnel()
{
    // Without its tunnel the port knows nothing of the bus, and has no address on it: its text
    // names the server alone again.
    setProperty(keys::KnxBusState, static_cast<unsigned int>(KnxBusStates::Unknown));
    removeProperty(keys::TunnelIndividualAddress);
    utility::setVisible(*this, keys::TunnelRequestedIndividualAddress, tunnelingVersion() > 1);
    notifyEvent(connector::PropertiesChangedEvent);
}

void TunnelingPort::close()
{
    KnxPort::close();
    if (!isOpen())
        closeConnections();
}

void TunnelingPort::closeConnections()
{
    if (!_management->isOpen()) {
        closeQuietly(*_tunnel);
        return;
    }
    // Both at once: each may wait for the answer of a server that has stopped answering, and the
    // port's close is to return promptly.
    auto management = std::async(std::launch::async, [this] { closeQuietly(*_management); });
    closeQuietly(*_tunnel);
    management.wait();
}

void TunnelingPort::abandonImpl()
{
    KnxPort::abandonImpl();
    _tunnel->abandon();
    _management->abandon();
}

bool TunnelingPort::isOpenImpl()
{
    return _tunnel->isConnected();
}

bool TunnelingPort::isLinkUp()
{
    return _tunnel->isConnected();
}

// ---------------------------------------------------------------------------------------------
// Send

void TunnelingPort::txImpl(connector::PacketPtr packet)
{
    bool underWay = false;
    try {
        // Registered before the send: the confirmation may arrive before routeTx returns. And
        // registered before the tunnel is looked at: a tunnel that ends from then on wakes it.
        connector::ScopedQueueConnectorRxQueue queue(*this);
        // A tunnel that the server or the heartbeat ended is not connected again by a send: the
        // port has reported itself closed, and its requests fail at once, naming what ended it.
        if (!_tunnel->isConnected())
            throwNotOpen();
        const KnxPacket::Ptr telegram = toKnxPacket(packet, false);
        if (!telegram)
            return;
        underWay = true;
        routeTx(telegram);
        waitConfirm(queue, telegram);
    } catch (const SendAbandonedException&) {
        throw;
    } catch (const Poco::Exception& e) {
        failSend(e, underWay);
    }
}

void TunnelingPort::failSend(const Poco::Exception& e, bool underWay)
{
    // What ended the tunnel is what the port's last error tells (stored as the tunnel ended),
    // whatever its sends failed with since.
    if (_tunnel->endFault()) {
        if (logger().debug())
            logger().debug(fmt::format("Send failed after the tunnel's end: {}", e.displayText()));
        e.rethrow();
    }
    // A telegram under way when the tunnel was closed (by the server or by the port's own close)
    // ends with the close, which is no error of the send.
    const bool closedUnderIt =
        underWay && (dynamic_cast<const PortClosedException*>(&e) != nullptr || _tunnel->exchangesAbandoned());
    if (closedUnderIt) {
        if (logger().debug())
            logger().debug(fmt::format("Send ended by the tunnel's close: {}", e.displayText()));
    } else if (logger().information()) {
        logger().information(fmt::format("Error in txImpl, {}", e.displayText()));
    }
    setLastError(e);
}

void TunnelingPort::throwNotOpen() const
{
    if (const auto end = _tunnel->endFault())
        throw PortOpenException(end->displayText(), *end);
    throw PortOpenException();
}

void TunnelingPort::keepTunnelEnd(const Poco::Exception& end)
{
    try {
        setLastError(end);
    } catch (const Poco::Exception&) {
        // Stored and announced (event 0); the tunnel goes on ending.
    }
}

std::unique_ptr<Poco::Exception> TunnelingPort::linkEnd() const
{
    return _tunnel->endFault();
}

void TunnelingPort::routeTx(const connector::PacketPtr& packet)
{
    const std::vector<unsigned char>& bytes = packet->getBuffer();
    // A telegram without its message code cannot be routed.
    if (bytes.empty())
        throw InvalidTelegramException("Empty telegram");
    const unsigned char code = bytes.front();
    const bool management = knx::cemi::isManagementMessageCode(code) || knx::cemi::isTransportMessageCode(code);
    if (management && !_management->isOpen()) {
        try {
            _management->open();
        } catch (const Poco::Exception& e) {
            if (logger().warning())
                logger().warning("Failed open management connection: " + e.displayText());
            throw;
        }
    }
    // Reported as sent before it goes: the send waits for the server's acknowledgement, and the
    // telegram's confirmation and answer may be reported by the receive worker meanwhile.
    notifyTx(packet);
    if (management)
        _management->send(packet);
    else
        _tunnel->send(packet);
}

// ---------------------------------------------------------------------------------------------
// Receive and connection events

void TunnelingPort::onPacket(const connector::PacketPtr& packet, int direction)
{
    // Every frame of both connections passes here, several per telegram: one type test each.
    const connector::Packet* kind = packet.get();
    if (dynamic_cast<const TransportPacket*>(kind)) {
        if (direction == 0)
            notifyTransportRx(packet);
        else
            notifyTransportTx(packet);
        if (dynamic_cast<const KnxNetIpPacket*>(kind))
            onTunnelingFeatureInfo(packet);
    } else if (dynamic_cast<const KnxPacket*>(kind)) {
        if (direction == 0)
            notifyRx(packet);
    } else if (dynamic_cast<const connector::TagPacket*>(kind)) {
        notifyRx(packet);
    }
}

void TunnelingPort::onTunnelingFeatureInfo(const connector::PacketPtr& packet)
{
    // Most frames are something else; their service type says so before any frame is built.
    const std::vector<unsigned char>& bytes = packet->getBuffer();
    if (bytes.size() < HeaderLength
        || (bytes[2] << 8 | bytes[3]) != TunnelingConnector::TunnelingFeatureInfo)
        return;
    try {
        const frame::knxnetip::KnxNetIpFrame frame(packet->getBuffer());
        if (!frame.isValid() || frame.getServiceType() != TunnelingConnector::TunnelingFeatureInfo)
            return;
        std::vector<unsigned char> bodyBytes = frame.getBody().getBytes();
        const frame::knxnetip::TunnelingFeatureBody body(bodyBytes.data(), bodyBytes.size(), true);
        const std::vector<unsigned char> value = body.getFeatureValue();
        switch (body.getFeatureId()) {
        case FeatureBusConnectionStatus:
            // An info without a value carries no state.
            if (value.empty())
                return;
            setKnxBusState(value[0] == 1   ? KnxBusStates::Connected
                           : value[0] == 0 ? KnxBusStates::Disconnected
                                           : KnxBusStates::Unknown);
            break;
        case FeatureIndividualAddress:
            setProperty(keys::TunnelIndividualAddress, readUInt16BigEndian(value, 0));
            break;
        default:
            break;
        }
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning("Invalid tunnelling feature info: " + e.displayText());
    }
}

void TunnelingPort::onTunnelEvent(unsigned long code)
{
    if (code == KnxNetIpConnector::BusConnectedEvent)
        setKnxBusState(KnxBusStates::Connected);
    else if (code == KnxNetIpConnector::BusDisconnectedEvent)
        setKnxBusState(KnxBusStates::Disconnected);
    else {
        // A tunnel that ended by itself (the server gone, a heartbeat or request unanswered, its
        // stream corrupt) leaves the port as its close does (what ended it is the port's last
        // error already), before the port reports the end.
        if (code == KnxNetIpConnector::TerminatedEvent)
            forgetTunnel();
        // Every end of the tunnel ends the port's waits: a telegram waiting for its confirmation
        // gets none any more.
        if (code == connector::ClosedEvent)
            wakeScopedQueues();
        notifyEvent(code);
    }
}

void TunnelingPort::onManagementEvent(unsigned long code)
{
    if (code == KnxNetIpConnector::BusConnectedEvent)
        setKnxBusState(KnxBusStates::Connected);
    else if (code == KnxNetIpConnector::BusDisconnectedEvent)
        setKnxBusState(KnxBusStates::Disconnected);
}

// ---------------------------------------------------------------------------------------------
// Device values

unsigned int TunnelingPort::readIndividualAddress()
{
    // A server that gave no description at open is not asked for one again.
    if (!_management->isOpen() && !_withoutDescription.load()) {
        try {
            // The description stores what it tells.
            readDeviceDescription(KnxNetIpDeviceDescriptionReader::Attempts);
            return getProperty(keys::IndividualAddress).convert<unsigned int>();
        } catch (const Poco::Exception& e) {
            if (logger().warning())
                logger().warning("Warning! Ignore error in readIndividualAddress " + e.displayText());
        }
    }
    const unsigned int address = getLocalDeviceManager().readIndividualAddressKnxNetIp();
    setProperty(keys::IndividualAddress, address);
    return address;
}

void TunnelingPort::writeIndividualAddress(unsigned int address)
{
    if (isManagementSecure())
        throw WriteLocalDeviceMgmtException("IndividualAddress is read only when security is enabled");
    getLocalDeviceManager().writeIndividualAddressKnxNetIp(static_cast<unsigned short>(address));
    setProperty(keys::IndividualAddress, address);
}

unsigned int TunnelingPort::readManufacturerId()
{
    if (tunnelingVersion() < 2)
        return KnxPort::readManufacturerId();
    return readUInt16BigEndian(_tunnel->readFeature(FeatureManufacturerCode), 0);
}

void TunnelingPort::writeManufacturerId(unsigned int id)
{
    if (tunnelingVersion() < 2) {
        KnxPort::writeManufacturerId(id);
        return;
    }
    _tunnel->writeFeature(FeatureManufacturerCode,
                       {static_cast<unsigned char>((id >> 8) & 0xFF), static_cast<unsigned char>(id & 0xFF)});
    setProperty(keys::ManufacturerId, id);
}

unsigned int TunnelingPort::readMaxApduLength()
{
    if (tunnelingVersion() < 2)
        return KnxPort::readMaxApduLength();
    return readUInt16BigEndian(_tunnel->readFeature(FeatureMaxApduLength), 0);
}

bool TunnelingPort::readProgrammingMode()
{
    if (isManagementSecure() || !isOpenImpl())
        return getProperty(keys::ProgrammingMode).convert<bool>();
    return KnxPort::readProgrammingMode();
}

void TunnelingPort::writeProgrammingMode(bool on)
{
    if (isManagementSecure())
        throw WriteLocalDeviceMgmtException("ProgrammingMode is read only when security is enabled");
    KnxPort::writeProgrammingMode(on);
}

void TunnelingPort::writeTransportLayerLocal(bool on)
{
    if (!on)
        closeQuietly(*_management);
}

unsigned int TunnelingPort::readSupportedProtocolsImpl()
{
    return ProtocolCEmi;
}

void TunnelingPort::writeProtocolImpl(unsigned int)
{
}

unsigned int TunnelingPort::readProtocolImpl()
{
    return ProtocolCEmi;
}

unsigned int TunnelingPort::readSupportedLayersImpl()
{
    const bool routing = getProperty(keys::TunnelingRoutingServiceSupported, false).convert<bool>();
    return routing ? LayerLink : (LayerLink | LayerBusmonitor);
}

unsigned int TunnelingPort::writeLayerImpl(unsigned int layer)
{
    _tunnel->setLayer(static_cast<Layer>(layer));
    return layer;
}

unsigned int TunnelingPort::readLayerImpl()
{
    return _tunnel->getLayer();
}

}  // namespace vormek::access
