// The routing port's construction, property table, the device values it answers itself, open and
// close, its display text and the property writes of the user interface.
#include "access/ip/routing/RoutingPort.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/core/PortTypeKeys.h"
#include "access/ip/details/Ipv4Address.h"
#include "access/ip/details/LocalInterfaces.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/routing/RoutingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned int MaskVersionKnxIp = 0xFFFE;
constexpr unsigned int MediumKnxIp = 0x20;
constexpr unsigned int DefaultIndividualAddress = 0xFF12;
constexpr unsigned int ManufacturerId = 0x7E5A;
constexpr unsigned int MaxApduLength = 254;
// Default of the RoutingTimeToLive property; openImpl hands the property, not this constant, to
// both channels.
constexpr unsigned int TimeToLive = 16;
// Only stored as the hidden RoutingDelayTime property; nothing in this file reads it back.
constexpr unsigned int DelayTimeMs = 20;
constexpr unsigned int BackboneKeyLength = 16;
// What readSerialNumber always answers; writes of the SerialNumber property do not change it.
const Bytes SerialNumber{0x7E, 0x5A, 0xFF, 0xFF, 0xAF, 0xFE};
// A configured interface equal to this text makes chooseInterface pick one at open.
const std::string AnyInterface = "0.0.0.0";

const std::string FilterDestinationText =
    "Enable or disable filter destination individual address.\n"
    "If enabled individual addressed telegrams for other destinations will not be routed.\n"
    "Only effected, if layer is in link layer. If the layer is raw mode, then all telegrams will be routed.\n\n"
    "true = enabled:\n"
    "\t- group addressed telegrams and broadcast addressed: route\n"
    "\t- broadcast telegrams: route\n"
    "\t- individual addressed telegrams: route only when destination individual address is our individual address\n"
    "false = disabled:\n"
    "\t- route all";
const std::string BackboneKeyText = "Security backbone key. Used when 'Secure KNXnet / IP Routing' is enabled";

// The strict dotted-decimal form of an address text (Poco::SyntaxException for anything else).
std::string normalised(const std::string& address)
{
    return knx::Ipv4Address(address).toString();
}

}  // namespace

// The group of the second channel, which openImpl adds with system-broadcast-only filtering
// whenever the configured group differs from it.
const std::string RoutingPort::StandardMulticastAddress = "224.0.23.12";

Poco::Logger& RoutingPort::logger()
{
    // Same logger name as the routing channel's, so Poco::Logger::get hands both the same logger
    // and their lines share one source.
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

// The three counters log through the port's logger, each under its own reason text, and keep
// counting across opens and closes.
RoutingPort::RoutingPort()
    : _droppedSecureFrames(logger(), "Secure frames (security is not supported)")
    , _droppedMalformedFrames(logger(), "Malformed KNXnet/IP frames")
    , _droppedMalformedTelegrams(logger(), "Cut-short cEMI telegrams")
{
    initRoutingProperties();
}

RoutingPort::~RoutingPort()
{
    try {
        close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
    // Waits for a send that still holds the send lock before the channels it may be using go away.
    std::lock_guard<std::mutex> guard(_sendLock);
    deleteChannels();
}

void RoutingPort::initRoutingProperties()
{
    setProperty(connector::keys::PortType, portTypes::Routing);
    setProperty(keys::PortTypeDescription, std::string("KNXnet/IP Routing"));
    setProperty(keys::MaskVersion, MaskVersionKnxIp);
    setProperty(keys::MediaTypes, MediumKnxIp);
    setProperty(keys::IndividualAddress, DefaultIndividualAddress);
    setProperty(keys::SerialNumber, SerialNumber);
    setProperty(keys::RoutingMulticastAddress, StandardMulticastAddress);
    setProperty(keys::RoutingNetworkInterface, AnyInterface);
    setProperty(keys::RoutingTimeToLive, TimeToLive);
    setProperty(keys::RoutingFilterDestination, true);
    setProperty(keys::RoutingAutoAdapt, true);
    setProperty(keys::RoutingDelayTime, DelayTimeMs);
    setProperty(keys::RoutingIsSecure, false);
    setProperty(keys::RoutingBackboneKey, Bytes(BackboneKeyLength, 0));

    for (const auto& [key, text] : {std::pair{&keys::RoutingMulticastAddress, "Multicast Address"},
                                    std::pair{&keys::RoutingNetworkInterface, "Network Interface Address"},
                                    std::pair{&keys::RoutingTimeToLive, "Time to Live"},
                                    std::pair{&keys::RoutingFilterDestination, "Filter Destination IA"},
                                    std::pair{&keys::RoutingAutoAdapt, "Auto Adapt"},
                                    std::pair{&keys::RoutingDelayTime, "Delay Time"},
                                    std::pair{&keys::RoutingIsSecure, "Secure KNXnet/IP Routing"},
                                    std::pair{&keys::RoutingBackboneKey, "Backbone Key"}}) {
        utility::setDescription(*this, *key, text);
        utility::setReadOnly(*this, *key, false);
    }
    // Hidden from the user interface while keeping their values and, for the two routing keys,
    // their labels.
    for (const std::string* key : {&keys::Protocol, &keys::SupportedProtocols, &keys::KnxBusState,
                                   &keys::RoutingAutoAdapt, &keys::RoutingDelayTime})
        utility::setVisible(*this, *key, false);
    utility::setWriteableMode(*this, keys::Layer, 3);
    for (const std::string* key : {&keys::RoutingMulticastAddress, &keys::RoutingNetworkInterface,
                                   &keys::RoutingTimeToLive, &keys::RoutingIsSecure, &keys::RoutingBackboneKey})
        utility::setWriteableMode(*this, *key, 1);
    utility::setAdditionalDescription(*this, keys::RoutingFilterDestination, FilterDestinationText);
    utility::setAdditionalDescription(*this, keys::RoutingBackboneKey, BackboneKeyText);
    utility::setDescription(*this, keys::RoutingNumberOfDevices, "Number of routing devices");
    utility::setReadOnly(*this, keys::RoutingNumberOfDevices, true);
    utility::setVisible(*this, keys::IsTllSupported, false);
    utility::setMinimum(*this, keys::RoutingBackboneKey, BackboneKeyLength);
    utility::setMaximum(*this, keys::RoutingBackboneKey, BackboneKeyLength);
    utility::setVisible(*this, keys::RoutingIsSecure, false);
    utility::setVisible(*this, keys::RoutingBackboneKey, false);
    // Marked secret as well as hidden; getConfigurationKeys also leaves it out of saved
    // configurations.
    utility::setSecret(*this, keys::RoutingBackboneKey, true);
    // The serial number property becomes writable, yet readSerialNumber keeps answering the
    // constant and writeSerialNumber ignores the value.
    utility::setReadOnly(*this, keys::SerialNumber, false);
    utility::setWriteableMode(*this, keys::SerialNumber, 1);
}

void RoutingPort::resetProperties()
{
    // The base reset runs first, then the device count is dropped and every routing default and
    // attribute is set again, so getDescription falls back to the form without a count.
    KnxPort::resetProperties();
    removeProperty(keys::RoutingNumberOfDevices);
    initRoutingProperties();
}

bool RoutingPort::isListed() const
{
    return true;
}

bool RoutingPort::isEnabledByDefault() const
{
    return true;
}

std::string RoutingPort::getDescription() const
{
    const std::string group = getProperty(keys::RoutingMulticastAddress, std::string()).convert<std::string>();
    const std::string interface = getProperty(keys::RoutingNetworkInterface, std::string()).convert<std::string>();
    if (hasProperty(keys::RoutingNumberOfDevices))
        return fmt::format("{} on {} ({} x)", group, interface,
                           getProperty(keys::RoutingNumberOfDevices).convert<unsigned int>());
    return fmt::format("{} on {}", group, interface);
}

void RoutingPort::getConfigurationKeys(std::set<std::string>& configurationKeys) const
{
    KnxPort::getConfigurationKeys(configurationKeys);
    // The backbone key stays out: it is a secret that no saved configuration may carry.
    configurationKeys.insert({keys::IndividualAddress, keys::SerialNumber, keys::RoutingMulticastAddress,
                              keys::RoutingNetworkInterface, keys::RoutingTimeToLive, keys::RoutingFilterDestination,
                              keys::RoutingAutoAdapt, keys::RoutingDelayTime, keys::RoutingIsSecure});
}

void RoutingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == keys::RoutingBackboneKey) {
        // Poco's extract throws when the value is not a byte vector; the key is stored only when
        // it is new or differs from the stored one.
        const Bytes backboneKey = value.extract<Bytes>();
        if (!hasProperty(key) || getProperty(key).extract<Bytes>() != backboneKey)
            setProperty(key, backboneKey);
    } else if (key == keys::RoutingMulticastAddress) {
        // Only emptiness is checked here; the text is not parsed until openImpl normalises it,
        // where a malformed address throws.
        if (value.isEmpty())
            throw Poco::InvalidAccessException("Can not convert empty value.");
        const std::string group = value.convert<std::string>();
        // An unchanged group returns early, so applyKeyringProject runs only on a real change.
        if (hasProperty(key) && getProperty(key).convert<std::string>() == group)
            return;
        setProperty(key, group);
        applyKeyringProject();
    } else {
        KnxPort::writeProperty(key, value);
    }
}

void RoutingPort::clearSecurityProperties()
{
    KnxPort::clearSecurityProperties();
    // Security clearing puts the backbone key back to its default of BackboneKeyLength bytes.
    setProperty(keys::RoutingBackboneKey, Bytes(BackboneKeyLength, 0));
}

// --- Device values the port answers itself

void RoutingPort::writeIndividualAddress(unsigned int address)
{
    setProperty(keys::IndividualAddress, address);
}

// Accepted and ignored, so a write never fails; readSerialNumber answers the constant.
void RoutingPort::writeSerialNumber(const Poco::Dynamic::Var&) {}

void RoutingPort::readSerialNumber(std::vector<unsigned char>& serialNumber)
{
    serialNumber = SerialNumber;
}

void RoutingPort::writeManufacturerId(unsigned int)
{
    throw WriteLocalDeviceMgmtException("Manufacturer id is read only");
}

unsigned int RoutingPort::readManufacturerId()
{
    return ManufacturerId;
}

unsigned int RoutingPort::readMaxApduLength()
{
    return MaxApduLength;
}

unsigned int RoutingPort::readSupportedProtocolsImpl()
{
    // cEMI is the only protocol, so the protocol write below has nothing to change.
    return ProtocolCEmi;
}

void RoutingPort::writeProtocolImpl(unsigned int) {}

unsigned int RoutingPort::readProtocolImpl()
{
    return ProtocolCEmi;
}

unsigned int RoutingPort::readSupportedLayersImpl()
{
    return LayerLink | LayerRaw;
}

// Hands the requested layer back without storing it; readLayerImpl answers LayerLink whatever was
// written.
unsigned int RoutingPort::writeLayerImpl(unsigned int layer)
{
    return layer;
}

unsigned int RoutingPort::readLayerImpl()
{
    return LayerLink;
}

// --- Enumeration, open and close

void RoutingPort::enumerateImpl(std::vector<utility::PropertyCollection>& descriptions)
{
    RoutingPortEnumerator::enumerate(descriptions);
}

std::string RoutingPort::chooseInterface(const std::string& configured)
{
    // Any explicit address is used as it stands, without looking it up among the interfaces here.
    if (configured != AnyInterface)
        return configured;
    // Takes the first up interface whose first address is IPv4, not loopback, and which supports
    // multicast, and writes that address into the property so the description shows it and later
    // opens skip the search.
    for (const auto& interface : upInterfaces()) {
        const auto first = firstAddress(interface);
        if (first && !first->isLoopback() && first->family() == Poco::Net::IPAddress::IPv4 &&
            interface.supportsMulticast()) {
            setProperty(keys::RoutingNetworkInterface, first->toString());
            return first->toString();
        }
    }
    // With no such interface the any-address goes on to the channels unchanged.
    return configured;
}

std::unique_ptr<KnxNetIpRoutingChannel> RoutingPort::openChannel(
    const std::string& group, const std::string& interface, unsigned int timeToLive, bool systemBroadcastOnly,
    boost::signals2::scoped_connection& packetConnection, boost::signals2::scoped_connection& eventConnection)
{
    // If open throws, the channel is destroyed on the way out while the connections stay assigned
    // until deleteChannels releases them.
    auto channel = std::make_unique<KnxNetIpRoutingChannel>(group, interface, timeToLive);
    channel->setSystemBroadcastOnly(systemBroadcastOnly);
    // onEcho runs on the channel's delivery worker at the echo's place, or on the sender's thread
    // while that worker pauses.
    channel->setEchoListener([this] { onEcho(); });
    // The channel delivers on its delivery worker, which an exception must not reach.
    packetConnection = channel->getPacketSignal().connect(
        [this](const connector::PacketPtr& packet, int direction) {
            if (direction != connector::Packet::Received)
                return;
            try {
                onKnxNetIpPacket(packet);
            } catch (const Poco::Exception& e) {
                logger().error(fmt::format("Error in onKnxNetIpPacket, {}", e.displayText()));
            } catch (...) {
                logger().error("Error in onKnxNetIpPacket, (Unknown Exception)");
            }
        });
    // Every event of the channel, its opening and closing among them, reaches the port's listeners
    // unchanged: connected before the open, released only after the channel has closed.
    eventConnection = channel->getEventSignal().connect([this](unsigned long code) { notifyEvent(code); });
    // Opened only after both connections exist, so the open's own event reaches the port's
    // listeners.
    channel->open();
    return channel;
}

void RoutingPort::deleteChannels()
{
    // Packet slots go first, so nothing received during the channels' teardown reaches
    // onKnxNetIpPacket.
    _standardPacketConnection.disconnect();
    _configuredPacketConnection.disconnect();
    // A channel closes when it goes and delivers its closing events before its destructor returns.
    _standardChannel.reset();
    _configuredChannel.reset();
    // Event slots go last: the closing events the channel destructors deliver still reach
    // notifyEvent.
    _standardEventConnection.disconnect();
    _configuredEventConnection.disconnect();
}

void RoutingPort::openImpl()
{
    // Holding the send lock keeps a send off the channels while they are replaced.
    std::lock_guard<std::mutex> guard(_sendLock);
    deleteChannels();
    _pacing.reset();
    try {
        // The secure setting refuses the open before any socket exists.
        if (getProperty(keys::RoutingIsSecure, false).convert<bool>())
            throw AccessPortException("Security is not supported");
        // Normalised so the comparison with StandardMulticastAddress below is between two strict
        // dotted-decimal texts; a malformed group throws Poco::SyntaxException out through the
        // catch.
        const std::string group = normalised(getProperty(keys::RoutingMulticastAddress).convert<std::string>());
        const auto timeToLive = getProperty(keys::RoutingTimeToLive).convert<unsigned int>();
        const std::string interface =
            chooseInterface(normalised(getProperty(keys::RoutingNetworkInterface).convert<std::string>()));

        _configuredChannel = openChannel(group, interface, timeToLive, false, _configuredPacketConnection,
                                         _configuredEventConnection);
        if (group != StandardMulticastAddress)
            _standardChannel = openChannel(StandardMulticastAddress, interface, timeToLive, true,
                                           _standardPacketConnection, _standardEventConnection);
        // The base open runs only after the channels opened; _open is set last, so isOpenImpl
        // turns true only once every step succeeded.
        KnxPort::openImpl();
        _open = true;
    } catch (...) {
        // Whatever channel already opened is closed and released, leaving no half-open port.
        deleteChannels();
        throw;
    }
}

void RoutingPort::closeImpl()
{
    // A send waiting for its turn or its echo ends at once and lets go of the send lock.
    _pacing.interrupt();
    if (_configuredChannel)
        _configuredChannel->close();
    std::lock_guard<std::mutex> guard(_sendLock);
    // The standard channel closes here, when deleteChannels destroys it.
    deleteChannels();
    _open = false;
}

bool RoutingPort::isOpenImpl()
{
    // Only the port's own flag, set by a completed open and cleared by close; the channels'
    // sockets are not asked.
    return _open;
}

}  // namespace vormek::access
