/*
 * Tests AccessPortPropertyBrowsers over a RefusingPort: which rows are read-only for each open
 * state, that an edit reaches the port, that a refused write gives one queued warning box and puts
 * back the port's value, how the IP address and port settings are checked, and what happens when
 * the port is freed or a key disappears. The fixture's edit helper sets a row's value and then
 * emits propertyChanged by hand, in place of a user edit. RecordingDialogs keeps the boxes for
 * inspection, so each test reads their kind, title and text.
 */
#include "vormek/access/connection/AccessPortPropertyBrowsers.h"

#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "utility/PropertyAttributes.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/TestPort.h"

#include <QCoreApplication>

#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace vormek::utility;
using qcl::AccessPortPropertyBrowsers;
using talvo::test::RecordingDialogs;
using talvo::test::TestPort;

namespace {

// A test port that refuses every write to a key beginning with "refuse.".
class RefusingPort : public TestPort
{
public:
    // The throw comes before the base write, so a refused key keeps the value the port already
    // had; any other key is stored as usual.
    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override
    {
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        if (key.rfind("refuse.", 0) == 0)
            throw Poco::IOException("interface refused");
        TestPort::writeProperty(key, value);
    }
};

class AccessPortPropertyBrowsersTest : public ::testing::Test
{
protected:
    // A row counts as read-only when its property is disabled in the browser.
    bool isReadOnly(const std::string& key) const { return !browser.property(key)->isEnabled(); }
    void edit(const std::string& key, const Poco::Dynamic::Var& value)
    {
        browser.setValue(key, value);
        // Emitting the signal directly triggers the same write path as a change made in the
        // browser.
        emit browser.propertyChanged(QString::fromStdString(key));
    }

    // Declared first so it is destroyed last, after the browser that raises boxes into it.
    RecordingDialogs dialogs;
    std::shared_ptr<RefusingPort> port = std::make_shared<RefusingPort>();
    AccessPortPropertyBrowsers browser;
};

TEST_F(AccessPortPropertyBrowsersTest, WriteableModeFollowsTheOpenState)
{
    // The mode acts as two bits, checked below: bit 1 allows edits while the port is closed and
    // bit 2 while it is open. For example, mode 2 is read-only while closed (2 & 1 = 0) and
    // editable while open (2 & 2 = 2), and mode 3 is editable in both states.
    for (unsigned int mode = 0; mode < 4; ++mode) {
        const std::string key = "mode." + std::to_string(mode);
        port->setProperty(key, 1u);
        setWriteableMode(*port, key, mode);
    }
    // Left as the rows were built: marked "ro" (even with mode 3), or without the attribute.
    port->setProperty("fixed.ro", 1u);
    // An explicit read-only mark wins over mode 3, so this row stays read-only in both states.
    setReadOnly(*port, "fixed.ro", true);
    setWriteableMode(*port, "fixed.ro", 3);
    // With no writeable-mode attribute, the row stays editable whether the port is open or closed.
    port->setProperty("fixed.none", 1u);

    browser.setAccessPort(port);
    for (const bool open : {false, true}) {
        if (open)
            port->open();
        else
            port->close();
        // Called after each open or close, because the test expects the rows to change only when
        // updateReadOnly runs.
        browser.updateReadOnly();
        for (unsigned int mode = 0; mode < 4; ++mode) {
            const bool editable = (mode & (open ? 2u : 1u)) != 0;
            EXPECT_EQ(isReadOnly("mode." + std::to_string(mode)), !editable) << "mode " << mode << " open " << open;
        }
        EXPECT_TRUE(isReadOnly("fixed.ro"));
        EXPECT_FALSE(isReadOnly("fixed.none"));
    }
}

TEST_F(AccessPortPropertyBrowsersTest, AnEditReachesThePort)
{
    port->setProperty("knx.timeout", 5u);
    setDescription(*port, "knx.timeout", "Timeout");
    browser.setAccessPort(port);
    edit("knx.timeout", 9u);
    // Checked before the event queue runs, so the write happens inside the propertyChanged
    // handling itself.
    EXPECT_EQ(port->getProperty("knx.timeout").convert<unsigned int>(), 9u);
    // Running the queue must raise no box for a write the port accepted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(AccessPortPropertyBrowsersTest, ARefusedWriteShowsOneBoxThenThePortsValueBothQueued)
{
    port->setProperty("refuse.medium", 4u);
    setEnumItems(*port, "refuse.medium", {{"TP1", 2}, {"PL110", 4}, {"RF", 16}});
    setDescription(*port, "refuse.medium", "Medium");
    port->setProperty("refuse.plain", 7u);
    browser.setAccessPort(port);

    // 2 is the TP1 item; the port refuses any write to this key.
    edit("refuse.medium", 2u);
    // Nothing happens before the event queue runs: the row still shows the edit.
    EXPECT_TRUE(dialogs.dialogs().empty());
    EXPECT_EQ(browser.value("refuse.medium").convert<unsigned int>(), 16u);
    // Running the queue delivers the warning first and then the reset back to the port's value of
    // 4.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    // The text joins the row's description with the exception's display text, which for a Poco
    // IOException is "I/O error: " followed by its message.
    EXPECT_EQ(dialogs.dialogs()[0].text, "The 'Medium' could not write:\nI/O error: interface refused");
    EXPECT_EQ(browser.value("refuse.medium").convert<unsigned int>(), 4u);
    EXPECT_EQ(port->getProperty("refuse.medium").convert<unsigned int>(), 4u);

    // Without a description the key names the row; the reset itself writes nothing.
    edit("refuse.plain", 8u);
    // A second refusal adds exactly one more box, bringing the count to 2.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].text, "The 'refuse.plain' could not write:\nI/O error: interface refused");
    // The row is back at the port's 7.
    EXPECT_EQ(browser.value("refuse.plain").convert<unsigned int>(), 7u);
}

// The box of a refused password names the row; neither the new nor the old password appears, and
// the row stays masked after the reset.
TEST_F(AccessPortPropertyBrowsersTest, ARefusedSecretStaysOutOfTheBox)
{
    port->setProperty("refuse.password", std::string("old-pass-1"));
    setSecret(*port, "refuse.password", true);
    setDescription(*port, "refuse.password", "Password");
    browser.setAccessPort(port);
    // The port refuses this key, so the old password must survive the edit.
    edit("refuse.password", std::string("new-pass-2"));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    // The text holds only the description and the error, with neither password in it.
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(), "The 'Password' could not write:\nI/O error: interface refused");
    // Eight asterisks although "old-pass-1" has ten characters, so the mask does not reveal the
    // length.
    EXPECT_EQ(browser.property("refuse.password")->valueText().toStdString(), "********");
    EXPECT_EQ(browser.value("refuse.password").convert<std::string>(), "old-pass-1");
}

// The address and port settings of the IP ports take only what they can hold: anything else is
// refused with one box saying why, and neither the port nor the row keeps it. The ports take no
// host names, and no address with leading zeros (read as octal, another address).
TEST_F(AccessPortPropertyBrowsersTest, AddressAndPortSettingsTakeOnlyWhatTheyCanHold)
{
    const std::string server = "knx.ip.tunneling.ip_address";
    const std::string tunnelInterface = "knx.ip.network_interface";
    const std::string routingInterface = "knx.ip.routing.network_interface";
    const std::string group = "knx.ip.routing.multicast_address";
    const std::string serverPort = "knx.ip.tunneling.server_port";
    // Each key maps to its description and a starting value. The description is used again later
    // to build the expected box text through settings.at.
    const std::map<std::string, std::pair<std::string, Poco::Dynamic::Var>> settings = {
        {server, {"IP Address", std::string("192.168.1.1")}},
        {tunnelInterface, {"Network Interface Address", std::string("0.0.0.0")}},
        {routingInterface, {"Network Interface Address", std::string("0.0.0.0")}},
        {group, {"Multicast Address", std::string("224.0.23.12")}},
        {serverPort, {"Server Port", static_cast<unsigned short>(3671)}},
    };
    for (const auto& [key, setting] : settings) {
        port->setProperty(key, setting.second);
        setDescription(*port, key, setting.first);
    }
    browser.setAccessPort(port);
    const auto* manager = browser.propertyManager();
    // The server port row carries bounds 1 to 65535, and the case for 0 below is refused.
    EXPECT_EQ(manager->attributeValue(browser.property(serverPort), "minimum").toUInt(), 1u);
    EXPECT_EQ(manager->attributeValue(browser.property(serverPort), "maximum").toUInt(), 65535u);

    // Builds the expected refusal text for any string that does not parse as a dotted IPv4
    // address.
    const auto notAnAddress = [](const std::string& text) {
        return "'" + text +
               "' is not an IPv4 address (four numbers 0 - 255 without leading zeros, separated by dots, such as "
               "192.168.1.10)";
    };
    struct Case
    {
        std::string key;
        Poco::Dynamic::Var value;
        std::string refusal;  // empty: taken
    };
    const Case cases[] = {
        {server, std::string("10.201.0.7"), ""},
        {server, std::string("abc"), notAnAddress("abc")},
        {server, std::string("10.201.0.999"), notAnAddress("10.201.0.999")},
        {server, std::string("10.201.0"), notAnAddress("10.201.0")},
        {server, std::string("10.201.0.7.1"), notAnAddress("10.201.0.7.1")},
        {server, std::string("10.201.0.07"), notAnAddress("10.201.0.07")},
        {server, std::string(" 10.201.0.7"), notAnAddress(" 10.201.0.7")},
        {server, std::string("knx-server.local"), notAnAddress("knx-server.local")},
        {server, std::string(""), notAnAddress("")},
        {tunnelInterface, std::string("192.168.1.20"), ""},
        {tunnelInterface, std::string("eth0"), notAnAddress("eth0")},
        {routingInterface, std::string("255.255.255.255"), ""},
        {routingInterface, std::string("1.2.3.256"), notAnAddress("1.2.3.256")},
        {group, std::string("239.255.255.255"), ""},
        {group, std::string("192.168.1.1"),
         "192.168.1.1 is not an IPv4 multicast address (224.0.0.0 - 239.255.255.255)"},
        {group, std::string("240.0.0.1"), "240.0.0.1 is not an IPv4 multicast address (224.0.0.0 - 239.255.255.255)"},
        {group, std::string("224.0.23"), notAnAddress("224.0.23")},
        {serverPort, Poco::UInt32(3672), ""},
        {serverPort, Poco::UInt32(65535), ""},
        {serverPort, Poco::UInt32(0), "0 is outside 1 - 65535"},
    };
    for (const Case& c : cases) {
        // Labels any failure in this loop with the key and the value tried.
        SCOPED_TRACE(c.key + " " + c.value.toString());
        // Taken as text before the edit, so a refusal can be checked against both the port and the
        // row.
        const std::string before = port->getProperty(c.key).toString();
        const std::size_t boxes = dialogs.dialogs().size();
        edit(c.key, c.value);
        QCoreApplication::processEvents();
        // An accepted value raises no new box and reaches the port unchanged, compared as text.
        if (c.refusal.empty()) {
            EXPECT_EQ(dialogs.dialogs().size(), boxes);
            EXPECT_EQ(port->getProperty(c.key).toString(), c.value.toString());
            continue;
        }
        // A refusal raises exactly one more box, and both the port and the row keep the earlier
        // value.
        ASSERT_EQ(dialogs.dialogs().size(), boxes + 1);
        EXPECT_EQ(dialogs.dialogs().back().title, "Exception");
        EXPECT_EQ(dialogs.dialogs().back().text.toStdString(),
                  "The '" + settings.at(c.key).first + "' could not write:\n" + c.refusal);
        EXPECT_EQ(port->getProperty(c.key).toString(), before);
        EXPECT_EQ(browser.value(c.key).toString(), before);
    }
}

TEST_F(AccessPortPropertyBrowsersTest, RowsAreCollapsedAfterSettingThePort)
{
    port->setProperty("knx.services", 5);
    setFlags(*port, "knx.services", {"Core", "Device management", "Tunnelling"});
    browser.setAccessPort(port);
    QtTreePropertyBrowser* tree = browser.treeBrowser();
    // value(0) yields null when the property has no item in the tree, hence the check before it is
    // used.
    QtBrowserItem* item = tree->items(browser.property("knx.services")).value(0);
    ASSERT_NE(item, nullptr);
    tree->setExpanded(item, true);
    // Setting the same port again must collapse the row that was just expanded, along with all
    // other top-level rows.
    browser.setAccessPort(port);
    for (QtBrowserItem* top : tree->topLevelItems())
        EXPECT_FALSE(tree->isExpanded(top)) << top->property()->propertyName().toStdString();
}

TEST_F(AccessPortPropertyBrowsersTest, AFreedPortActsAsNoPort)
{
    port->setProperty("refuse.level", 1u);
    // Mode 1 allows edits only while the port is closed.
    setWriteableMode(*port, "refuse.level", 1);
    browser.setAccessPort(port);
    port->open();
    // Drops the fixture's reference after opening; the test expects the browser to treat the port
    // as absent from then on.
    port.reset();
    browser.updateReadOnly();
    // The port was open, yet the mode 1 row is editable, so a freed port counts as not open.
    EXPECT_FALSE(isReadOnly("refuse.level"));
    edit("refuse.level", 2u);
    // With no port, neither the edit nor the reset writes or reads anything, so no box appears and
    // the row keeps the edited 2.
    browser.resetProperty("refuse.level");
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.dialogs().empty());
    EXPECT_EQ(browser.value("refuse.level").convert<unsigned int>(), 2u);
}

TEST_F(AccessPortPropertyBrowsersTest, AResetOfAMissingKeyKeepsTheEditAndSaysWhy)
{
    port->setProperty("knx.gone", 1u);
    browser.setAccessPort(port);
    // Changes the row without emitting propertyChanged, so nothing is written to the port.
    browser.setValue("knx.gone", 3u);
    port->removeProperty("knx.gone");
    browser.resetProperty("knx.gone");
    // Checked without running the event queue, so this box comes straight from resetProperty,
    // unlike the queued boxes of refused writes.
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_EQ(dialogs.dialogs()[0].text, "Not found: knx.gone");
    EXPECT_EQ(browser.value("knx.gone").convert<unsigned int>(), 3u);
}

}  // namespace
