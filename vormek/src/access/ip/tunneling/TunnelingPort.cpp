// The tunnelling port's construction, the operations of the user interface (server, security
// settings, tunnel and additional addresses, device name) and its display text.
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "connector/ConnectorNotificationHandler.h"
#include "knx/AddressText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vormek::access {

namespace {

constexpr unsigned char FeatureIndividualAddress = 6;

std::vector<unsigned char> bigEndian(unsigned short value)
{
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xFF)};
}

// Missing, without value, or an empty text or list.
template <typename T>
bool isUnset(const utility::PropertyCollection& collection, const std::string& key)
{
    if (collection.isPropertyEmpty(key))
        return true;
    const Poco::Dynamic::Var value = collection.getProperty(key);
    // Also unset when the value holds a T whose empty() is true. A value of another type counts as
    // set even if its text would be empty.
    return value.type() == typeid(T) && value.extract<T>().empty();
}

}  // namespace

Poco::Logger& TunnelingPort::logger()
{
    // The function-local static looks the logger up once, on first use; C++ makes that first
    // initialisation thread-safe.
    static Poco::Logger& instance = Poco::Logger::get("knx.access.TunnelingPort");
    return instance;
}

TunnelingPort::TunnelingPort()
    : _tunnel(std::make_shared<TunnelingConnector>())
    , _management(std::make_shared<DeviceConfigurationConnector>(true))
    , _descriptionResponseTimeoutMs(KnxNetIpDeviceDescriptionReader::DefaultResponseTimeoutMs)
{
    // resetProperties repeats this call after the KNX port's reset, so a reset port gets the same
    // properties as a new one.
    initProperties();
    // The port is the connections' only listener and passes everything on without blocking: it
    // takes their packets and events on the thread that reports them (the receive worker, a
    // sender, the closer), in the order they were reported, without a notification thread between.
    _tunnel->setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*_tunnel));
    _management->setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*_management));
    // What ends the tunnel without the port's doing is its last error before it reads closed.
    _tunnel->setEndObserver([this](const Poco::Exception& end) { keepTunnelEnd(end); });
    // Both connections feed the same onPacket. The lambdas capture this, so the destructor
    // disconnects them before the connectors go.
    _tunnelPacketConnection = _tunnel->getPacketSignal().connect(
        [this](connector::PacketPtr packet, int direction) { onPacket(packet, direction); });
    _managementPacketConnection = _management->getPacketSignal().connect(
        [this](connector::PacketPtr packet, int direction) { onPacket(packet, direction); });
    // Events stay apart per connection, since each has its own handler.
    _tunnelEventConnection = _tunnel->getEventSignal().connect([this](unsigned long code) { onTunnelEvent(code); });
    _managementEventConnection =
        _management->getEventSignal().connect([this](unsigned long code) { onManagementEvent(code); });
}

TunnelingPort::~TunnelingPort()
{
    // A destructor must not let an exception escape (that would call std::terminate), so close's
    // failure is swallowed here.
    try {
        close();
    } catch (...) {
        // Already reported as the last error; nothing more to do while the port goes.
    }
    // Disconnecting first means that no packet or event lambda can reach this half-destroyed port
    // while the connectors are being released.
    _managementEventConnection.disconnect();
    _tunnelEventConnection.disconnect();
    _managementPacketConnection.disconnect();
    _tunnelPacketConnection.disconnect();
    // The connectors close themselves and stop their threads before the port's members go.
    _management.reset();
    _tunnel.reset();
}

bool TunnelingPort::isListed() const
{
    return true;
}

bool TunnelingPort::isEnabledByDefault() const
{
    return true;
}

void TunnelingPort::enumerateImpl(std::vector<utility::PropertyCollection>& descriptions)
{
    // The search and the per-server descriptions run in the enumerator, which logs failures
    // instead of throwing.
    TunnelingPortEnumerator::enumeratePorts(descriptions);
}

void TunnelingPort::resetProperties()
{
    // The base reset comes first, so the port's own properties are laid over it.
    KnxPort::resetProperties();
    initProperties();
}

void TunnelingPort::getConfigurationKeys(std::set<std::string>& configurationKeys) const
{
    // The base keys come first; a key both add is kept once by the set.
    KnxPort::getConfigurationKeys(configurationKeys);
    // The authentication code and the password are secrets: they are never copied into saved
    // configurations or port descriptions.
    configurationKeys.insert({keys::TunnelingIpAddress, keys::TunnelingServerPort, keys::NetworkInterface,
                              keys::TunnelRequestedIndividualAddress, keys::TunnelingUseNatMode,
                              keys::TunnelingUserId});
}

void TunnelingPort::clearSecurityProperties()
{
    KnxPort::clearSecurityProperties();
    // The secrets are overwritten with empty texts after the KNX port clears its own.
    setProperty(keys::TunnelingAuthenticationCode, std::string());
    setProperty(keys::TunnelingPassword, std::string());
}

void TunnelingPort::setConnectionTimings(const KnxNetIpTimings& timings)
{
    // Both connections get the same timings.
    _tunnel->setTimings(timings);
    _management->setTimings(timings);
}

void TunnelingPort::setDescriptionResponseTimeout(unsigned int milliseconds)
{
    // Only stored here; it is taken up when the description is read.
    _descriptionResponseTimeoutMs = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Settings

std::string TunnelingPort::getIpAddress() const
{
    return getProperty(keys::TunnelingIpAddress).convert<std::string>();
}

void TunnelingPort::setIpAddress(const std::string& address)
{
    setProperty(keys::TunnelingIpAddress, address);
}

unsigned short TunnelingPort::getServerPort() const
{
    // Poco's convert throws a range error for a stored value outside 0..65535 instead of wrapping
    // it.
    return getProperty(keys::TunnelingServerPort).convert<unsigned short>();
}

void TunnelingPort::setServerPort(unsigned short port)
{
    setProperty(keys::TunnelingServerPort, port);
}

unsigned char TunnelingPort::getSecurityUserId() const
{
    return getProperty(keys::TunnelingUserId).convert<unsigned char>();
}

void TunnelingPort::setSecurityUserId(unsigned char userId)
{
    setProperty(keys::TunnelingUserId, userId);
    // This is the same follow-up that a user-level write of this key gets in writeProperty.
    applyKeyringProject();
}

void TunnelingPort::setSecurityAuthenticationCode(const std::string& code)
{
    // Only stored: the key is not in getConfigurationKeys, and clearSecurityProperties empties it.
    setProperty(keys::TunnelingAuthenticationCode, code);
}

void TunnelingPort::setSecurityPassword(const std::string& password)
{
    setProperty(keys::TunnelingPassword, password);
}

bool TunnelingPort::isTunnelingSecure() const
{
    return getProperty(keys::TunnelingSecure).convert<bool>();
}

unsigned int TunnelingPort::tunnelingVersion() const
{
    // A missing version reads as 0, which setTunnelIndividualAddress handles like version 1 (below
    // 2).
    return isPropertyEmpty(keys::TunnelingVersion) ? 0u
                                                   : getProperty(keys::TunnelingVersion).convert<unsigned int>();
}

bool TunnelingPort::isManagementSecure() const
{
    // A missing property reads as not secure. The && skips the convert on an empty property.
    return !isPropertyEmpty(keys::TunnelingManagementSecure) &&
        getProperty(keys::TunnelingManagementSecure).convert<bool>();
}

// ---------------------------------------------------------------------------------------------
// Addresses and device name

std::vector<unsigned short> TunnelingPort::getAdditionalIndividualAddresses()
{
    // Cached after the first read. An empty list counts as unset, so an interface with no
    // additional addresses is asked again on every call.
    if (isUnset<std::vector<unsigned short>>(*this, keys::AdditionalIndividualAddresses))
        setProperty(keys::AdditionalIndividualAddresses, getLocalDeviceManager().readAdditionalIndividualAddresses());
    return getProperty(keys::AdditionalIndividualAddresses).extract<std::vector<unsigned short>>();
}

unsigned short TunnelingPort::getTunnelIndividualAddress()
{
    // Unlike the two readers beside it, any stored value is kept, including 0. Only a missing or
    // empty property asks the tunnel.
    if (isPropertyEmpty(keys::TunnelIndividualAddress))
        setProperty(keys::TunnelIndividualAddress, _tunnel->getTunnelIndividualAddress());
    return getProperty(keys::TunnelIndividualAddress).convert<unsigned short>();
}

std::string TunnelingPort::getDeviceName()
{
    // Read from the server once, then answered from the property until the name is missing or
    // empty again.
    if (isUnset<std::string>(*this, keys::TunnelingDeviceName))
        setProperty(keys::TunnelingDeviceName, getLocalDeviceManager().readDeviceName());
    return getProperty(keys::TunnelingDeviceName).convert<std::string>();
}

void TunnelingPort::setTunnelIndividualAddress(unsigned short address)
{
    // This may itself ask the tunnel when no address is stored yet.
    const unsigned short current = getTunnelIndividualAddress();
    if (address == current)
        return;
    // Versions below 2, including an unknown 0, keep the tunnel address in the additional-address
    // table. With table {0x1101, 0x1102}, current 0x1102 and new 0x1105, entry 1 is written and
    // the table becomes {0x1101, 0x1105}.
    if (tunnelingVersion() < 2) {
        // The table is read fresh from the server, not from the cached property, so the index
        // matches what the server holds.
        std::vector<unsigned short> addresses = getLocalDeviceManager().readAdditionalIndividualAddresses();
        const auto found = std::find(addresses.begin(), addresses.end(), current);
        if (found == addresses.end())
            setLastError(AccessPortException(
                "The tunnel individual address was not found in the additional individual addresses"));
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            setLastError(AccessPortException("The address is already used for an other tunnel"));
        const auto index = static_cast<unsigned short>(found - addresses.begin());
        getLocalDeviceManager().writeAdditionalIndividualAddress(index, address);
        *found = address;
        setProperty(keys::TunnelIndividualAddress, address);
        setProperty(keys::AdditionalIndividualAddresses, addresses);
        return;
    }
    try {
        // For version 2 and up, the address goes through the tunnelling feature, high byte first.
        _tunnel->writeFeature(FeatureIndividualAddress, bigEndian(address));
    } catch (const NegativeResponseDataVoidException&) {
        // Only a void negative response is turned into this last error. Any other exception
        // propagates and leaves the stored address unchanged.
        setLastError(NegativeResponseException("The address is probably already used for an other tunnel"));
    }
    setProperty(keys::TunnelIndividualAddress, address);
}

void TunnelingPort::setAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    try {
        // The server is written first; the property follows only after success.
        getLocalDeviceManager().writeAdditionalIndividualAddresses(addresses);
    } catch (const WriteLocalDeviceMgmtException&) {
        try {
            // After a refused write, the property is refreshed with what the server now holds. A
            // failing re-read is ignored.
            setProperty(keys::AdditionalIndividualAddresses,
                        getLocalDeviceManager().readAdditionalIndividualAddresses());
        } catch (const Poco::Exception&) {
            // The write's failure is what the caller needs to see.
        }
        // Rethrows the original WriteLocalDeviceMgmtException, not the re-read's error.
        throw;
    }
    setProperty(keys::AdditionalIndividualAddresses, addresses);
}

// ---------------------------------------------------------------------------------------------
// User-level writes and display text

void TunnelingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == keys::TunnelIndividualAddress) {
        setTunnelIndividualAddress(value.convert<unsigned short>());
    } else if (key == keys::AdditionalIndividualAddresses) {
        setAdditionalIndividualAddresses(value.extract<std::vector<unsigned short>>());
    } else if (key == keys::TunnelingDeviceName) {
        const auto name = value.convert<std::string>();
        // The name is converted before the security check, so an unconvertible value fails with
        // Poco's conversion error even on a secured server.
        if (isManagementSecure())
            throw WriteLocalDeviceMgmtException("DeviceName is read only when security is enabled");
        // The server is written before the property, so a failed write leaves the cached name as
        // it was.
        getLocalDeviceManager().writeDeviceName(name);
        setProperty(keys::TunnelingDeviceName, name);
    } else if (key == keys::TunnelingUserId) {
        // convert<unsigned char> throws for a value out of range, such as 300, before anything is
        // stored.
        setProperty(keys::TunnelingUserId, value.convert<unsigned char>());
        applyKeyringProject();
    } else {
        KnxPort::writeProperty(key, value);
    }
}

std::string TunnelingPort::getDescription() const
{
    // Every packet of the port is stamped with this text, also on the receive path: it is built
    // from the stored values only and never asks the interface.
    try {
        const std::string server = getIpAddress();
        std::string address;
        if (!isPropertyEmpty(keys::TunnelIndividualAddress)) {
            const auto tunnelAddress = getProperty(keys::TunnelIndividualAddress).convert<unsigned short>();
            // A stored 0 counts as no tunnel address. With server S and name N, the result is then
            // "S N" instead of "S (A) N".
            if (tunnelAddress != 0)
                address = knx::formatIndividualAddressPlain(tunnelAddress);
        }
        // Without a device-name key, only the server text is returned, even when a tunnel address
        // is stored.
        if (!hasProperty(keys::TunnelingDeviceName))
            return server;
        const std::string name = getProperty(keys::TunnelingDeviceName).convert<std::string>();
        if (!address.empty())
            return fmt::format("{} ({}) {}", server, address, name);
        return fmt::format("{} {}", server, name);
    } catch (const Poco::Exception& e) {
        // Checking the level first avoids building the message when warnings are off.
        if (logger().warning())
            logger().warning("Warning! Get description failed: " + e.displayText());
        return "TunnelingPort";
    }
}

}  // namespace vormek::access
