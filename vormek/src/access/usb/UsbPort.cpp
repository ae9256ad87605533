// The USB port's construction, property table, USB identity and display text.
#include "access/usb/UsbPort.h"

#include "access/core/PortTypeKeys.h"

#include "access/core/PortKeys.h"
#include "access/usb/UsbPortEnumerator.h"
#include "access/usb/UsbPortKeys.h"
#include "access/usb/UsbPortTransport.h"
#include "connector/ConnectorKeys.h"
#include "describe/MediaTypes.h"
#include "knx/AddressText.h"
#include "utility/PropertyAttributes.h"

#include <fmt/format.h>

namespace vormek::access {

namespace {

// Missing, without value, or an empty text.
bool isUnset(const utility::PropertyCollection& collection, const std::string& key)
{
    // A missing property, one without a value, and an empty string all count as unset. So the
    // identity getters ask the transport again after any of them.
    if (collection.isPropertyEmpty(key))
        return true;
    const Poco::Dynamic::Var value = collection.getProperty(key);
    // Only a string can be empty text; a number that is set is never unset.
    return value.type() == typeid(std::string) && value.extract<std::string>().empty();
}

}  // namespace

Poco::Logger& UsbPort::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.UsbPort");
    return instance;
}

UsbPort::UsbPort()
{
    initProperties();
}

UsbPort::~UsbPort()
{
    try {
        close();
    } catch (...) {
        // Already reported as the last error; nothing more to do while the port goes.
    }
    // This runs even when close threw, so the signal connections and the transport are always
    // released with the port.
    releaseTransport();
}

void UsbPort::initProperties()
{
    // The type keys and defaults are set here, not only in the constructor, because
    // resetProperties calls this again after the base reset.
    setProperty(connector::keys::PortType, portTypes::Usb);
    setProperty(keys::PortTypeDescription, std::string("KNX USB"));
    setProperty(keys::Protocol, 0u);
    setProperty(keys::Layer, 0u);
    setProperty(keys::UsbIndexInternal, 0);
    // Each listed key gets a display text and becomes read-only. The pairs point at the key
    // strings rather than holding copies.
    const std::pair<const std::string*, const char*> described[] = {
        {&keys::UsbIndexInternal, "USB Index (internal)"},
        {&keys::UsbVendorId, "USB Vendor Id"},
        {&keys::UsbProductId, "USB Product Id"},
        {&keys::UsbManufacturerString, "USB Manufacturer"},
        {&keys::UsbProductString, "USB Product"},
        {&keys::UsbSerialNumberString, "USB Serial Number"},
    };
    for (const auto& [key, description] : described) {
        utility::setDescription(*this, *key, description);
        utility::setReadOnly(*this, *key, true);
    }
    // The KNX serial number stays writable, unlike the USB identity keys above.
    utility::setReadOnly(*this, keys::SerialNumber, false);
    utility::setWriteableMode(*this, keys::SerialNumber, 2);
}

void UsbPort::resetProperties()
{
    // The base reset runs first, so the USB defaults set by initProperties are applied after it
    // and are the ones left.
    KnxPort::resetProperties();
    initProperties();
}

bool UsbPort::isListed() const
{
    return true;
}

bool UsbPort::isEnabledByDefault() const
{
    return true;
}

void UsbPort::open(int index)
{
    // The index is stored before the open because the open makes the transport on the device at
    // this property.
    setProperty(keys::UsbIndexInternal, index);
    open();
}

void UsbPort::enumerateImpl(std::vector<utility::PropertyCollection>& endpoints)
{
    UsbPortEnumerator::enumerate(portTypes::Usb, endpoints, true);
}

std::string UsbPort::getDescription() const
{
    // The stored index counts from 0 and the shown number from 1, so index 0 gives "USB1".
    const int number = getProperty(keys::UsbIndexInternal, 0).convert<int>() + 1;
    // The full form needs both properties; if either is missing, only the number is shown.
    if (isPropertyEmpty(keys::IndividualAddress) || isPropertyEmpty(keys::MediaTypes))
        return fmt::format("USB{}", number);
    std::string address;
    // If formatting the address throws, the failure is only logged and the address stays empty, so
    // the text ends in "USB1 (<media>) " with nothing after the space.
    try {
        address = knx::formatIndividualAddressPlain(getProperty(keys::IndividualAddress).convert<unsigned short>());
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(fmt::format("Error while reading the individual address: {}", e.displayText()));
    }
    const auto media = getProperty(keys::MediaTypes).convert<unsigned short>();
    return fmt::format("USB{} ({}) {}", number, knx::mediaTypesToString(media), address);
}

// The property works as a cache. The first call on an open port reads the value from the transport
// and stores it, and later calls return the stored value even after the port is closed.
unsigned int UsbPort::identityNumber(const std::string& key, unsigned int (UsbPortTransport::*read)())
{
    if (isUnset(*this, key)) {
        // The local shared_ptr keeps the transport alive for the read, even if another thread
        // drops the port's reference meanwhile.
        const auto transport = this->transport();
        if (!transport)
            throw Poco::NullPointerException("transport_");
        // This calls the given UsbPortTransport member on the transport and stores its result
        // under the key.
        setProperty(key, ((*transport).*read)());
    }
    return getProperty(key).convert<unsigned int>();
}

// Works like identityNumber, for the string identity values.
std::string UsbPort::identityText(const std::string& key, std::string (UsbPortTransport::*read)())
{
    if (isUnset(*this, key)) {
        const auto transport = this->transport();
        if (!transport)
            throw Poco::NullPointerException("transport_");
        setProperty(key, ((*transport).*read)());
    }
    return getProperty(key).convert<std::string>();
}

// The four getters differ only in the key they cache and the transport reader they use.
unsigned int UsbPort::getVendorId()
{
    return identityNumber(keys::UsbVendorId, &UsbPortTransport::getVendorId);
}

unsigned int UsbPort::getProductId()
{
    return identityNumber(keys::UsbProductId, &UsbPortTransport::getProductId);
}

std::string UsbPort::getManufacturerString()
{
    return identityText(keys::UsbManufacturerString, &UsbPortTransport::getManufacturerString);
}

std::string UsbPort::getProductString()
{
    return identityText(keys::UsbProductString, &UsbPortTransport::getProductString);
}

}  // namespace vormek::access
