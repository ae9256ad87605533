/*
 * Tests the port catalogue. It checks display names and icon resource paths by type key and media
 * mask, and the icon chosen for a concrete port from its type, its support flag and its media
 * property. It checks which keys the factory can create, and that a port copy keeps secret
 * settings that a settings-only copy leaves out. Each test stands alone; the first registers the
 * Qt resources so the icon paths can be loaded as real images.
 */
#include "vormek/access/connection/AccessPortCatalogue.h"

#include "access/core/Exception.h"
#include "core/Resources.h"
#include "utility/PropertyAttributes.h"
#include "support/TestPort.h"

#include <QIcon>

#include <gtest/gtest.h>

using qcl::getAccessPortIconPath;
using qcl::getAccessPortTypeName;

namespace {

// One expected result: a type key, its display name, the media mask to look it up with, and the
// icon path that must come back.
struct NamedType
{
    const char* key;
    const char* name;
    int mediaTypes;
    const char* icon;
};

// Rows that share a key but differ in mask expect different icons. The paths are compared as exact
// strings, so one with or without the slash after the colon must match just as written.
const NamedType namedTypes[] = {
    {"knx.ip.tunneling", "KNXnet/IP Tunneling", 0, ":images/knx_ip_tunn.png"},
    {"knx.ip.routing", "KNXnet/IP Routing", 0, ":/images/knx_ip_rout.png"},
    {"knx.usb", "KNX USB", 0x12, ":images/knx_usb_tp.png"},
    {"knx.usb", "KNX USB", 0x14, ":images/knx_usb_rf.png"},
    {"knx.usb", "KNX USB", 0x04, ":images/knx_usb_pl.png"},
    {"knx.usb", "KNX USB", 0x00, ":images/knx_usb.png"},
    {"knx.usb", "KNX USB", 0x20, ":images/knx_usb.png"},
    {"knx.kivo.usb", "KNX USB", 0x02, ":images/knx_kivo_usb_tp.png"},
    {"knx.kivo.usb", "KNX USB", 0x10, ":images/knx_kivo_usb_rf.png"},
    {"kivo.tcp", "KIVO TCP (<2.2)", 0x02, ":images/kivo_ip.png"},
    {"kivo.tcp.2x", "KIVO TCP (<2.2)", 0, ":images/kivo_ip.png"},
    {"kivo.tcp.secure", "KIVO TCP (>=2.2)", 0, ":images/kivo_ip_secure.png"},
    {"knx.loopback", "Loopback Port", 0, ":images/user.png"},
    {"mock", "mock", 0, ":images/user.png"},
    {"some.other", "some.other", 0x02, ":images/user.png"},
    {"pcap", "pcap", 0, ":images/pcap.png"},
};

TEST(AccessPortCatalogue, NamesAndIconsByKeyAndMedia)
{
    // The resources must be registered before QIcon can load any ":images" path.
    qcl::qInitResources();
    for (const NamedType& type : namedTypes)
    {
        SCOPED_TRACE(type.key);
        EXPECT_EQ(getAccessPortTypeName(type.key), type.name);
        EXPECT_EQ(getAccessPortIconPath(type.key, type.mediaTypes), type.icon);
        // Every icon but pcap's must load as a 16-pixel pixmap; pcap's path is expected to find no
        // image.
        EXPECT_EQ(QIcon(type.icon).pixmap(16).isNull(), std::string(type.key) == "pcap");
    }
}

TEST(AccessPortCatalogue, AConcretePortIsDrawnByTypeSupportAndMedia)
{
    auto port = talvo::test::TestPort::make("A");
    port->setProperty("port.type", std::string("knx.kivo.usb"));
    // Without the support flag set, a knx.kivo.usb port is drawn with the plain USB icon for its
    // media.
    port->setProperty("knx.media_types", 0x10);
    EXPECT_EQ(qcl::getAccessPortIconImage(port), ":images/knx_usb_rf.png");
    port->setProperty("knx.is_kivo_supported", true);
    EXPECT_EQ(qcl::getAccessPortIconImage(port), ":images/knx_kivo_usb_rf.png");
    // A media property that does not convert to a number gives an empty path instead of an
    // exception.
    port->setProperty("knx.media_types", std::string("not a number"));
    EXPECT_EQ(qcl::getAccessPortIconImage(port), QString());
}

TEST(AccessPortCatalogue, CreatesOnlyWhatTheFactoryKnows)
{
    const auto types = qcl::getAccessPortTypes();
    // The listed types include tunnelling, and the factory makes it as a closed port.
    EXPECT_NE(std::find(types.begin(), types.end(), "knx.ip.tunneling"), types.end());
    auto port = qcl::createAccessPort("knx.ip.tunneling");
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->isOpen());
    // (The tool bar's tests make test ports for the serial keys; no test makes this one.)
    EXPECT_THROW(qcl::createAccessPort("knx.link_layer_server"), vormek::access::UnsupportedPortTypeException);
    EXPECT_EQ(getAccessPortTypeName("knx.link_layer_server"), "KNX Link Layer Server");
}

// A copy is another port of the program: it keeps the secrets that the settings' own copy leaves out.
TEST(AccessPortCatalogue, ACopyKeepsEverySettingSecretsIncluded)
{
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"knx.ip.tunneling.ip_address", "192.0.2.7"},
        {"knx.ip.tunneling.security.password", "Zx9-secret-pass"},
        {"knx.ip.tunneling.security.authenticationCode", "code-4711"},
    };
    auto source = qcl::createAccessPort("knx.ip.tunneling");
    for (const auto& [key, value] : settings)
        source->setProperty(key, value);
    // Both are marked secret, which is what the settings-only copy below leaves out.
    ASSERT_TRUE(vormek::utility::isSecret(*source, settings[1].first));
    ASSERT_TRUE(vormek::utility::isSecret(*source, settings[2].first));

    // The copy must be a new, closed port of the same type that carries all three values.
    const auto copy = qcl::copyAccessPort(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->getPortType(), "knx.ip.tunneling");
    for (const auto& [key, value] : settings)
        EXPECT_EQ(copy->getProperty(key).toString(), value) << key;

    auto settingsOnly = qcl::createAccessPort("knx.ip.tunneling");
    // Copying through setProperties must not carry the secret password over.
    settingsOnly->setProperties(*source);
    EXPECT_NE(settingsOnly->getProperty(settings[1].first).toString(), settings[1].second);
}

}  // namespace
