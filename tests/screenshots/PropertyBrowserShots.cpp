// The property tree of a port's settings: one entry of every kind the browser edits, the unsigned
// number's editor open.
#include "Screenshot.h"

#include "core/RGBType.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/extension/PropertyCollectionWidget.h"
#include "utility/PropertyAttributes.h"

// The macro registers this function under the name property_tree_widget before main runs, and the
// screenshot program saves what it returns as property_tree_widget.png.
TALVO_SCREENSHOT(property_tree_widget)
{
    using namespace vormek::utility;
    PropertyCollection settings;
    settings.setProperty("knx.max_apdu_length", Poco::UInt32(254));
    setDescription(settings, "knx.max_apdu_length", "Maximum APDU length");
    // This entry is the one whose editor is opened at the end, so the picture shows the unsigned
    // editor with this display attribute applied to the value 254.
    setPropertyAttribute(settings, "knx.max_apdu_length", "preferred_display_mode", std::string("hex"));
    settings.setProperty("knx.individual_address", Poco::UInt16(0x1101));
    setKnxAddressIsIndividual(settings, "knx.individual_address", true);
    setDescription(settings, "knx.individual_address", "Individual address");
    settings.setProperty("knx.serial_number", std::vector<unsigned char>{0x00, 0xFA, 0x10, 0x20, 0x30, 0x40});
    setDescription(settings, "knx.serial_number", "Serial number");
    setReadOnly(settings, "knx.serial_number", true);
    settings.setProperty("knx.ip.tunneling.user_password", std::string("secret"));
    setDescription(settings, "knx.ip.tunneling.user_password", "User password");
    setSecret(settings, "knx.ip.tunneling.user_password", true);
    settings.setProperty("knx.ip.tunneling.host", std::string("192.168.1.20"));
    setDescription(settings, "knx.ip.tunneling.host", "Host");
    setAdditionalDescription(settings, "knx.ip.tunneling.host", "Address of the KNXnet/IP interface");
    settings.setProperty("knx.ip.tunneling.port", Poco::UInt16(3671));
    setDescription(settings, "knx.ip.tunneling.port", "Port");
    settings.setProperty("knx.ip.tunneling.tcp", false);
    setDescription(settings, "knx.ip.tunneling.tcp", "Use TCP");
    settings.setProperty("knx.medium", Poco::UInt32(2));
    // Each item pairs a shown name with a stored value, so the stored 2 selects TP1.
    setEnumItems(settings, "knx.medium", {{"TP1", 2}, {"PL110", 4}, {"RF", 16}});
    setDescription(settings, "knx.medium", "Medium");
    // Taking the list's order as bit order, 5 is binary 101: the first and third flags, Core and
    // Tunnelling.
    settings.setProperty("knx.services", 5);
    setFlags(settings, "knx.services", {"Core", "Device management", "Tunnelling"});
    setDescription(settings, "knx.services", "Services");
    settings.setProperty("knx.timeout_factor", 1.5);
    setDescription(settings, "knx.timeout_factor", "Timeout factor");
    settings.setProperty("knx.led_colour", qcl::RGBType{0, 120, 215});
    setDescription(settings, "knx.led_colour", "LED colour");
    settings.setProperty("knx.ft12.port", std::string("/dev/ttyS0"));
    setSpecialEnum(settings, "knx.ft12.port", "SerialPort");
    setDescription(settings, "knx.ft12.port", "Serial port");
    settings.setProperty("knx.keyring_project", std::string(""));
    setSpecialEnum(settings, "knx.keyring_project", "KnxKeyringProject");
    setDescription(settings, "knx.keyring_project", "Keyring project");

    auto* widget = new qcl::PropertyTreeWidget;
    widget->setWindowTitle(QStringLiteral("Access Port Configuration"));
    std::vector<std::string> keys;
    // Keys are gathered only after every setProperty above, so each entry set there is in the list
    // handed to the tree.
    settings.getKeys(keys);
    widget->updateValues(settings);
    widget->setPropertyCollection(keys, "", "");
    widget->resize(520, 560);
    QtTreePropertyBrowser* browser = widget->treeBrowser();
    // QList::value(0) yields a null item instead of indexing out of range when the property has no
    // item in the browser.
    browser->setCurrentItem(browser->items(widget->property("knx.max_apdu_length")).value(0));
    // The program owns the widget from here and deletes it after saving the picture.
    return widget;
}
