/*
 * Maps port type keys to display names and icon resources through one fixed table that is searched
 * in order. It also wraps the SDK's port factory to list type keys, create ports and copy them. A
 * key outside the table shows as the key itself with the generic user icon. The two USB keys build
 * their icon from a stem plus a suffix for the medium. copyAccessPort copies the general
 * properties first and then each secret property one at a time.
 */
#include "vormek/access/connection/AccessPortCatalogue.h"

#include "access/core/AccessPortFactory.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace qcl {

namespace {

// Bits of the "knx.media_types" property that usbIcon tests.
constexpr int MediaTp1 = 0x02;
constexpr int MediaPl110 = 0x04;
constexpr int MediaRf = 0x10;

// One table row: the type key, the name shown (a null name leaves the key as the name) and the
// icon resource, which is a stem without ".png" for the USB keys.
struct CatalogueEntry
{
    const char* typeKey;
    const char* name;
    const char* icon;
};

// Tested in this order; the USB keys choose their icon by media (usbIcon).
const CatalogueEntry catalogue[] = {
    {"knx.ip.tunneling", "KNXnet/IP Tunneling", ":images/knx_ip_tunn.png"},
    {"knx.ip.routing", "KNXnet/IP Routing", ":/images/knx_ip_rout.png"},
    {"knx.ip.management", "KNXnet/IP Management", ":/images/knx_ip_man.png"},
    {"knx.usb", "KNX USB", ":images/knx_usb"},
    {"knx.kivo.usb", "KNX USB", ":images/knx_kivo_usb"},
    {"knx.serial.ft12", "KNX FT1.2 Serial", ":images/knx_ft_12.png"},
    {"kivo.knx.ft12.serial", "KNX FT1.2 Serial", ":/images/knx_kivo_ft_12.png"},
    {"knx.serial.tiny", "KNX Tiny Serial (and KNX Transceiver)", ":images/knx_tiny.png"},
    {"knx.link_layer_server", "KNX Link Layer Server", ":/images/knx_lls.png"},
    {"kivo.serial.ft12", "KIVO FT1.2 Serial", ":images/kivo_serial.png"},
    {"kivo.tcp.2x", "KIVO TCP (<2.2)", ":images/kivo_ip.png"},
    {"kivo.tcp", "KIVO TCP (<2.2)", ":images/kivo_ip.png"},
    {"kivo.tcp.1x", "KIVO TCP (1.x)", ":images/kivo_ip.png"},
    {"kivo.tcp.secure", "KIVO TCP (>=2.2)", ":images/kivo_ip_secure.png"},
    {"raw.serial", "Generic Serial", ":images/user.png"},
    {"datagram", "Generic UDP/IP Datagram", ":images/user.png"},
    {"multicast", "Generic Multicast", ":images/user.png"},
    {"knx.loopback", "Loopback Port", ":images/user.png"},
    {"pcap", nullptr, ":images/pcap.png"},
};

const char* const otherIcon = ":images/user.png";

// Linear search over the table; null for a key that is not in it.
const CatalogueEntry* find(const std::string& typeKey)
{
    for (const CatalogueEntry& entry : catalogue)
        if (typeKey == entry.typeKey)
            return &entry;
    return nullptr;
}

bool isUsbKey(const std::string& typeKey)
{
    return typeKey == "knx.usb" || typeKey == "knx.kivo.usb";
}

// The USB icon stem followed by the medium: TP1 first, then RF, then PL110, else none.
QString usbIcon(const char* stem, int mediaTypes)
{
    // Example: the stem ":images/knx_usb" with mediaTypes 0x12 (TP1 and RF) gives
    // ":images/knx_usb_tp.png", because TP1 is tested first; with 0 it gives
    // ":images/knx_usb.png".
    QString path = QString::fromLatin1(stem);
    if (mediaTypes & MediaTp1)
        path += QStringLiteral("_tp");
    else if (mediaTypes & MediaRf)
        path += QStringLiteral("_rf");
    else if (mediaTypes & MediaPl110)
        path += QStringLiteral("_pl");
    return path + QStringLiteral(".png");
}

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.AccessPortManager");
    return instance;
}

}  // namespace

QString getAccessPortTypeName(const std::string& typeKey)
{
    const CatalogueEntry* entry = find(typeKey);
    if (entry && entry->name)
        return QString::fromLatin1(entry->name);
    // Also used for table rows without a name: "pcap" is shown as "pcap".
    return QString::fromLocal8Bit(typeKey.c_str());
}

QString getAccessPortIconPath(const std::string& typeKey, int mediaTypes)
{
    const CatalogueEntry* entry = find(typeKey);
    if (!entry)
        return QString::fromLatin1(otherIcon);
    // Only the USB keys use usbIcon; every other row's icon is used as it stands, whatever
    // mediaTypes holds.
    if (isUsbKey(typeKey))
        return usbIcon(entry->icon, mediaTypes);
    return QString::fromLatin1(entry->icon);
}

QString getAccessPortIconImage(const vormek::connector::Connector::Ptr& port)
{
    try
    {
        std::string typeKey = port->getPortType();
        // A KIVO USB port whose "knx.is_kivo_supported" is false, or missing and so defaulted to
        // false, is drawn with the plain KNX USB icon.
        if (typeKey == "knx.kivo.usb" && !port->getProperty("knx.is_kivo_supported", false).convert<bool>())
            typeKey = "knx.usb";
        const int mediaTypes = port->getProperty("knx.media_types", 0).convert<int>();
        return getAccessPortIconPath(typeKey, mediaTypes);
    }
    catch (const Poco::Exception& e)
    {
        // A property that cannot be read or converted ends here: the problem is logged as a
        // warning and the result is an empty path.
        logger().warning("Error in getAccessPortIconImage " + e.displayText());
        return QString();
    }
}

std::vector<std::string> getAccessPortTypes()
{
    return vormek::access::AccessPortFactory::instance().getPortTypes();
}

std::shared_ptr<vormek::access::AccessPort> createAccessPort(const std::string& typeKey)
{
    // dynamic_pointer_cast yields an empty pointer when the factory's product is not an
    // AccessPort; exceptions from create pass through to the caller.
    return std::dynamic_pointer_cast<vormek::access::AccessPort>(
        vormek::access::AccessPortFactory::instance().create(typeKey));
}

std::shared_ptr<vormek::access::AccessPort> copyAccessPort(const vormek::connector::Connector& source)
{
    std::shared_ptr<vormek::access::AccessPort> port = createAccessPort(source.getPortType());
    if (!port)
        return port;
    // The collection's own copy leaves the secrets out; they are taken one by one.
    port->setProperties(source);
    // Each key the source marks as secret is set again from the source's value, on top of what
    // setProperties wrote.
    std::vector<std::string> keys;
    source.getKeys(keys);
    for (const std::string& key : keys)
        if (vormek::utility::isSecret(source, key))
            port->setProperty(key, source.getProperty(key));
    return port;
}

}  // namespace qcl
