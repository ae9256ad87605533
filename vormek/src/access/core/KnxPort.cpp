// The KNX port's construction and its device values: the hooks that read and write the interface
// through the local device manager, the cached getters, the setters and the user-level writes.
#include "access/core/KnxPort.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "describe/MediaTypes.h"
#include "knx/MaskVersion.h"
#include "stack/core/KnxStack.h"
#include "utility/PropertyAttributes.h"

#include <fmt/format.h>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

// Fallback for the maximal APDU length: the smallest accepted answer, and the value returned when
// the read fails.
constexpr unsigned int StandardMaxApduLength = 15;
constexpr unsigned int MaxManufacturerId = 0xFFFF;

// The cached-getter rule: read through the hook while the property is empty, store the result
// with the property's value type, return the stored value.
template <typename T, typename Read>
T cachedValue(KnxPort& port, const std::string& key, const Read& read)
{
    if (port.isPropertyEmpty(key))
        port.setProperty(key, static_cast<T>(read()));
    // The value is always taken back from the property and converted to T, so a value stored
    // earlier by a setter or a user write counts as cached and the read hook is not called.
    return port.getProperty(key).convert<T>();
}

template <typename Read>
Bytes cachedBytes(KnxPort& port, const std::string& key, const Read& read)
{
    if (port.isPropertyEmpty(key)) {
        Bytes bytes;
        read(bytes);
        port.setProperty(key, bytes);
    }
    // Unlike convert, extract needs the stored value to be exactly a byte vector; every store of
    // these two keys in this file stores one.
    return port.getProperty(key).extract<Bytes>();
}

bool isDeviceKey(const std::string& key)
{
    // These six keys are the ones writeProperty routes to writeDeviceKey, which writes them to the
    // interface.
    return key == keys::IndividualAddress || key == keys::PlDomainAddress || key == keys::RfDomainAddress ||
           key == keys::SerialNumber || key == keys::ManufacturerId || key == keys::ProgrammingMode;
}

}  // namespace

bool hasAllFlags(unsigned int value, unsigned int mask)
{
    // For instance, value 0x06 with mask 0x02 gives true and with mask 0x09 gives false; a mask of
    // 0 gives false whatever the value.
    return mask != 0 && (value & mask) == mask;
}

Poco::Logger& KnxPort::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxPort");
    return instance;
}

// The stack is created with a pointer to this port while the port is still under construction, and
// the local device manager is bound to it the same way.
KnxPort::KnxPort()
    : AccessPort(std::make_shared<stack::KnxStack>(this))
    , _localDeviceManager(*this)
{
    // Properties are set up before events are connected, so the event handler can only run once
    // they exist.
    initProperties();
    // Only the local device reset event is handled here; onEvent starts the re-initialisation.
    _eventConnection = connectEvents({LocalDeviceResetEvent}, [this](unsigned long code) { onEvent(code); });
}

KnxPort::~KnxPort()
{
    // Disconnected first, so that no reset event arriving during destruction starts a new
    // re-initialisation thread.
    _eventConnection.disconnect();
    // An event being delivered at this moment finishes before the handler stops.
    disableNotifications();
    // A re-initialisation that is still running uses this port, so it is joined before the members
    // go.
    if (_reinitializeThread.joinable())
        _reinitializeThread.join();
}

void KnxPort::open()
{
    // Raised with false only when the port is not open; opening a port that is already open skips
    // the signal.
    if (!isOpen())
        _linkEnd(false);
    AccessPort::open();
}

void KnxPort::close()
{
    // isOpen tells the slots whether the link still carries telegrams while they end their use of
    // it.
    _linkEnd(isOpen());
    AccessPort::close();
}

// ---------------------------------------------------------------------------------------------
// User-level writes

void KnxPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    // Protocol and layer go through their setters, which check the value against the supported
    // sets instead of storing it directly.
    if (key == keys::Protocol) {
        setProtocol(value.convert<unsigned int>());
    } else if (key == keys::Layer) {
        setLayer(value.convert<unsigned int>());
    } else if (isDeviceKey(key)) {
        // A device value the port marks read-only (serial number, manufacturer id) is never
        // written on a user's request; the port's own set-up uses the setters.
        if (utility::isReadOnly(*this, key))
            throw Poco::Exception(fmt::format("The property {} is read only", key));
        writeDeviceKey(key, value);
    } else if (key == keys::KeyringId) {
        // The keyring is applied before the id is stored, so an id whose project fails to apply
        // throws and leaves the previous id in place.
        const std::string keyringId = value.convert<std::string>();
        applyKeyringProjectImpl(keyringId);
        setProperty(key, keyringId);
    } else {
        // Any other key is handled by the access port's own rules.
        AccessPort::writeProperty(key, value);
    }
}

void KnxPort::writeDeviceKey(const std::string& key, const Poco::Dynamic::Var& value)
{
    // Each branch writes the interface first and stores the value only afterwards, so a failed
    // write throws with the property unchanged.
    if (key == keys::IndividualAddress) {
        const auto address = value.convert<unsigned int>();
        writeIndividualAddress(address);
        setProperty(key, address);
    } else if (key == keys::PlDomainAddress) {
        const auto address = value.convert<unsigned int>();
        writePlDomainAddress(address);
        setProperty(key, address);
    } else if (key == keys::RfDomainAddress) {
        // The byte values must arrive as a byte vector; extract throws on any other held type.
        const Bytes address = value.extract<Bytes>();
        writeRfDomainAddress(address);
        setProperty(key, address);
    } else if (key == keys::SerialNumber) {
        const Bytes serialNumber = value.extract<Bytes>();
        writeSerialNumber(serialNumber);
        setProperty(key, serialNumber);
    } else if (key == keys::ManufacturerId) {
        const auto id = value.convert<unsigned int>();
        writeManufacturerId(id);
        setProperty(key, id);
    } else if (key == keys::ProgrammingMode) {
        const auto on = value.convert<bool>();
        writeProgrammingMode(on);
        setProperty(key, on);
    }
}

// ---------------------------------------------------------------------------------------------
// Security settings

void KnxPort::clearSecurityProperties()
{
    // Clears only the keyring id property; the function is virtual, so a derived port can clear
    // more.
    setProperty(keys::KeyringId, std::string());
}

void KnxPort::applyKeyringProject()
{
    try {
        // Reapplies the stored id; a failure to read the property and any failure of the hook are
        // both ignored.
        applyKeyringProjectImpl(getProperty(keys::KeyringId).convert<std::string>());
    } catch (...) {
        // Applying a keyring project is best effort; the port works without one.
    }
}

void KnxPort::applyKeyringProjectImpl(const std::string&)
{
}

// ---------------------------------------------------------------------------------------------
// Reads and writes of the interface

bool KnxPort::readTransportLayerLocalSupported()
{
    // Derived from the cached supported-layer set, so the interface is asked for that set at most
    // once; the local transport bit must be set.
    return hasAllFlags(getSupportedLayers(), LayerTransportLocal);
}

unsigned int KnxPort::readMaskVersion()
{
    const unsigned int maskVersion = readMaskVersionImpl();
    // Unlike the cached getter, every call reads the interface and overwrites the stored value.
    setProperty(keys::MaskVersion, maskVersion);
    return maskVersion;
}

unsigned short KnxPort::readMediaTypes()
{
    const unsigned short mediaTypes = readMediaTypesImpl();
    setProperty(keys::MediaTypes, mediaTypes);
    return mediaTypes;
}

void KnxPort::writeIndividualAddress(unsigned int address)
{
    // Stored only after the local device manager's write returns; a throwing write leaves the old
    // value.
    _localDeviceManager.writeIndividualAddress(address);
    setProperty(keys::IndividualAddress, address);
}

unsigned int KnxPort::readIndividualAddress()
{
    const unsigned int address = _localDeviceManager.readIndividualAddress();
    setProperty(keys::IndividualAddress, address);
    return address;
}

void KnxPort::writePlDomainAddress(unsigned int address)
{
    _localDeviceManager.writePlDomainAddress(address);
    setProperty(keys::PlDomainAddress, address);
}

unsigned int KnxPort::readPlDomainAddress()
{
    const unsigned int address = _localDeviceManager.readPlDomainAddress();
    setProperty(keys::PlDomainAddress, address);
    return address;
}

void KnxPort::writeRfDomainAddress(const Poco::Dynamic::Var& address)
{
    // setRfDomainAddress passes a byte vector through this Var; any other held type makes extract
    // throw.
    const Bytes bytes = address.extract<Bytes>();
    _localDeviceManager.writeRfDomainAddress(bytes);
    setProperty(keys::RfDomainAddress, bytes);
}

void KnxPort::readRfDomainAddress(std::vector<unsigned char>& address)
{
    address = _localDeviceManager.readRfDomainAddress();
    setProperty(keys::RfDomainAddress, address);
}

void KnxPort::writeSerialNumber(const Poco::Dynamic::Var& serialNumber)
{
    const Bytes bytes = serialNumber.extract<Bytes>();
    _localDeviceManager.writeSerialNumber(bytes);
    setProperty(keys::SerialNumber, bytes);
}

void KnxPort::readSerialNumber(std::vector<unsigned char>& serialNumber)
{
    serialNumber = _localDeviceManager.readSerialNumber();
    setProperty(keys::SerialNumber, serialNumber);
}

void KnxPort::writeManufacturerId(unsigned int id)
{
    // The interface holds 16 bits; a larger id would be written cut and stored whole.
    if (id > MaxManufacturerId)
        throw Poco::RangeException(fmt::format("Manufacturer id {} does not fit 16 bits", id));
    // The check above keeps the id within unsigned short, so this cast does not cut it; for
    // example, 0x10000 throws before reaching here.
    _localDeviceManager.writeManufacturerId(static_cast<unsigned short>(id));
    setProperty(keys::ManufacturerId, id);
}

unsigned int KnxPort::readManufacturerId()
{
    const unsigned int id = _localDeviceManager.readManufacturerId();
    setProperty(keys::ManufacturerId, id);
    return id;
}

void KnxPort::writeProgrammingMode(bool on)
{
    _localDeviceManager.writeProgrammingMode(on);
    setProperty(keys::ProgrammingMode, on);
}

bool KnxPort::readProgrammingMode()
{
    const bool on = _localDeviceManager.readProgrammingMode();
    setProperty(keys::ProgrammingMode, on);
    return on;
}

unsigned int KnxPort::readMaxApduLength()
{
    try {
        // Example: an answer of 12 is below the standard value, so it is logged and gives 15; an
        // answer of 254 is returned as it is.
        const unsigned int length = _localDeviceManager.readMaxApduLength();
        if (length >= StandardMaxApduLength)
            return length;
        if (logger().warning())
            logger().warning(
                fmt::format("Interface return an invalid max APDU length ({}), use standard value", length));
    } catch (const DeviceManagementAlreadyOpenException&) {
        // Passed on to the caller instead of being turned into the standard value;
        // getMaxApduLength handles it.
        throw;
    } catch (const Poco::Exception&) {
        // Many interfaces (knxd among them) do not answer the read; the standard value is theirs.
        if (logger().information())
            logger().information("Reading max APDU length failed, use standard value (15)");
    }
    return StandardMaxApduLength;
}

unsigned int KnxPort::writeLayerImpl(unsigned int layer)
{
    return _localDeviceManager.writeLayer(layer);
}

unsigned int KnxPort::readLayerImpl()
{
    return _localDeviceManager.readLayer();
}

unsigned short KnxPort::readMediaTypesImpl()
{
    return _localDeviceManager.readMediaTypes();
}

unsigned int KnxPort::readMaskVersionImpl()
{
    return _localDeviceManager.readMaskVersion();
}

// ---------------------------------------------------------------------------------------------
// Cached device values

unsigned int KnxPort::getProtocol()
{
    return cachedValue<unsigned int>(*this, keys::Protocol, [this] {
        // The protocol is read from the interface only while the property is empty, and it is
        // handed to the local device manager before being stored, so the manager uses it for every
        // later request.
        const unsigned int protocol = readProtocolImpl();
        _localDeviceManager.setProtocol(protocol);
        return protocol;
    });
}

unsigned int KnxPort::getLayer()
{
    // Example: with EMI2 as protocol and no stored layer, 0 is returned without asking the
    // interface and nothing is stored, so the layer is read once the protocol is cEMI.
    if (isPropertyEmpty(keys::Layer) && getProtocol() != ProtocolCEmi)
        return 0;
    return cachedValue<unsigned int>(*this, keys::Layer, [this] { return readLayerImpl(); });
}

unsigned int KnxPort::getSupportedProtocols()
{
    return cachedValue<unsigned int>(*this, keys::SupportedProtocols, [this] { return readSupportedProtocolsImpl(); });
}

unsigned int KnxPort::getSupportedLayers()
{
    return cachedValue<unsigned int>(*this, keys::SupportedLayers, [this] { return readSupportedLayersImpl(); });
}

unsigned int KnxPort::getMaskVersion()
{
    return cachedValue<unsigned int>(*this, keys::MaskVersion, [this] { return readMaskVersion(); });
}

unsigned short KnxPort::getMediaTypes()
{
    // Filled once: over cEMI by reading the interface; otherwise, or after a failed read, from the
    // mask version, which may itself read the interface once.
    if (isPropertyEmpty(keys::MediaTypes)) {
        if (getProtocol() == ProtocolCEmi) {
            try {
                readMediaTypes();
            } catch (const Poco::Exception& e) {
                if (logger().error())
                    logger().error(e.displayText());
                if (logger().warning())
                    logger().warning("getMediaTypes failed, getting media types from the mask version");
                // The failure is logged, not thrown; the fallback stores a value, so the interface
                // is not asked again.
                setProperty(keys::MediaTypes, mediaTypesFromMaskVersion());
            }
        } else {
            setProperty(keys::MediaTypes, mediaTypesFromMaskVersion());
        }
    }
    return getProperty(keys::MediaTypes).convert<unsigned short>();
}

unsigned short KnxPort::mediaTypesFromMaskVersion()
{
    // Maps the medium code of the mask version to a media-types bit: 0 to 0x02, 1 to 0x04, 2 to
    // 0x10 and 5 to 0x20; any other code gives 0.
    switch (knx::getMediumFromMaskVersion(getMaskVersion())) {
    case 0:
        return 0x02;
    case 1:
        return 0x04;
    case 2:
        return 0x10;
    case 5:
        return 0x20;
    default:
        return 0;
    }
}

unsigned int KnxPort::getIndividualAddress()
{
    return cachedValue<unsigned int>(*this, keys::IndividualAddress, [this] { return readIndividualAddress(); });
}

unsigned int KnxPort::getManufacturerId()
{
    return cachedValue<unsigned int>(*this, keys::ManufacturerId, [this] { return readManufacturerId(); });
}

std::vector<unsigned char> KnxPort::getRfDomainAddress()
{
    // The RF domain address is read into a fresh vector only while its property is empty.
    return cachedBytes(*this, keys::RfDomainAddress, [this](Bytes& bytes) { readRfDomainAddress(bytes); });
}

std::vector<unsigned char> KnxPort::getSerialNumber()
{
    return cachedBytes(*this, keys::SerialNumber, [this](Bytes& bytes) { readSerialNumber(bytes); });
}

bool KnxPort::isTransportLayerLocalSupported()
{
    return cachedValue<bool>(*this, keys::IsTllSupported, [this] { return readTransportLayerLocalSupported(); });
}

unsigned int KnxPort::getMaxApduLength()
{
    try {
        // readMaxApduLength already turns other read failures into 15, which is then cached; only
        // an already open device management connection reaches the handler below.
        return cachedValue<unsigned int>(*this, keys::MaxApduLength, [this] { return readMaxApduLength(); });
    } catch (const DeviceManagementAlreadyOpenException& e) {
        if (logger().warning())
            logger().warning(
                fmt::format("Reading max APDU length failed ({}), use standard value (15)", e.displayText()));
        // This fallback is not stored: cachedValue throws before storing, so the next call reads
        // the interface again.
        return StandardMaxApduLength;
    }
}

std::string KnxPort::getMaskVersionText()
{
    return knx::getMaskVersionText(getMaskVersion());
}

std::string KnxPort::getMediaTypesText()
{
    return knx::mediaTypesToString(getMediaTypes());
}

// ---------------------------------------------------------------------------------------------
// Settings and setters

bool KnxPort::isFilterRfDomainAddress() const
{
    // Plain settings read and write only the property, never the interface.
    return getProperty(keys::FilterRfDomainAddress).convert<bool>();
}

void KnxPort::setFilterRfDomainAddress(bool on)
{
    setProperty(keys::FilterRfDomainAddress, on);
}

bool KnxPort::isLazyConfirm() const
{
    return getProperty(keys::LazyConfirm).convert<bool>();
}

bool KnxPort::isRouteTransportPacket() const
{
    return getProperty(keys::RouteTransportPacket).convert<bool>();
}

void KnxPort::setRouteTransportPacket(bool on)
{
    setProperty(keys::RouteTransportPacket, on);
}

void KnxPort::setIndividualAddress(unsigned int address)
{
    // Writes the interface first; the property keeps its old value when the write throws.
    writeIndividualAddress(address);
    setProperty(keys::IndividualAddress, address);
}

void KnxPort::setManufacturerId(unsigned int id)
{
    // A too large id throws in writeManufacturerId before anything is written or stored.
    writeManufacturerId(id);
    setProperty(keys::ManufacturerId, id);
}

void KnxPort::setRfDomainAddress(const std::vector<unsigned char>& address)
{
    writeRfDomainAddress(address);
    setProperty(keys::RfDomainAddress, address);
}

void KnxPort::setSerialNumber(const std::vector<unsigned char>& serialNumber)
{
    writeSerialNumber(serialNumber);
    setProperty(keys::SerialNumber, serialNumber);
}

// ---------------------------------------------------------------------------------------------
// The port stack and the local device manager it owns

std::shared_ptr<stack::KnxStack> KnxPort::getKnxStack() const
{
    // Gives an empty pointer when the stack held by the base is not a KnxStack.
    return std::dynamic_pointer_cast<stack::KnxStack>(getStack());
}

LocalDeviceManager& KnxPort::getLocalDeviceManager()
{
    return _localDeviceManager;
}

}  // namespace vormek::access
