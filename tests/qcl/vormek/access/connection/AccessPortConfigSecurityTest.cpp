/*
 * Tests that the AccessPortConfig dock shows a port's security state and writes security values
 * only through its own buttons and slots. Each case builds a TestPort with chosen properties, adds
 * it to the shared manager as a user port, and shows it in a fresh dock that has been cut off from
 * the manager's signals. Because of that cut, the dock rereads the port only when a test calls
 * onOpened, onPropertyModified or selectPort itself. Boxes go to RecordingDialogs, whose answers
 * are queued before the click that asks.
 */
#include "vormek/access/connection/AccessPortConfig.h"

#include "core/ByteArrayEdit.h"
#include "core/HexText.h"
#include "utility/PropertyAttributes.h"

#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/DockProbe.h"
#include "support/EventLoopWait.h"
#include "support/LogCapture.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using qcl::AccessPortConfig;
using namespace talvo::test;
using namespace vormek::utility;
using Bytes = std::vector<unsigned char>;

namespace {

// Fixture shared by the security cases; dock and portId always belong to the most recent showPort
// call, so a loop that calls it again replaces the previous dock and port id.
class SecurityTest : public FailOnQtWarning
{
protected:
    // A port of the type with the given settings, added as a user port and chosen in a new dock
    // that no longer follows the manager, so that each refresh happens where the test says.
    TestPort::Ptr showPort(const std::string& type, const std::function<void(TestPort&)>& prepare)
    {
        auto port = TestPort::make("Secure");
        port->setProperty("port.type", type);
        // Every KNX port has a keyring project id; the cases add it where they need it.
        port->removeProperty("knx.keyring_id");
        prepare(*port);
        // The id handed out by the manager is what selectPort and the onOpened/onPropertyModified
        // slots take later.
        portId = manager.addUserPort(port);
        // Assigning a new dock destroys the previous one, so every showPort starts from a dock
        // that has seen only this port's state at creation.
        dock = std::make_unique<AccessPortConfig>();
        // Disconnecting every manager-to-dock connection means no added, opened or modified signal
        // refreshes the dock behind the test's back.
        QObject::disconnect(&manager, nullptr, dock.get(), nullptr);
        // Both groups start hidden whatever entry the dock began with: choosing the port fills them.
        EXPECT_TRUE(hidden("groupSecurity"));
        EXPECT_TRUE(hidden("groupKivoSecurity"));
        // Moving to "Create new ..." first makes selectPort below a real change of entry, even
        // when the new dock already began on this port.
        choosePort(*dock, "Create new ...");
        dock->selectPort(portId);
        return port;
    }
    // dockChild looks widgets up by object name; isHidden reports only the widget's own hidden
    // flag.
    bool hidden(const char* name) const { return dockChild<QWidget>(*dock, name)->isHidden(); }
    bool enabled(const char* name) const { return dockChild<QWidget>(*dock, name)->isEnabled(); }
    Bytes shownBytes(const char* name) const { return dockChild<qcl::ByteArrayEdit>(*dock, name)->bytes(); }
    // invokeMethod calls the slot by name through the meta-object system, so it runs whether or
    // not the button is visible or enabled.
    void click(const char* slot) { QMetaObject::invokeMethod(dock.get(), slot); }

    qcl::MultiAccessPortManager& manager = sharedManager();
    // Records each box's kind, title and text; answers queued with answer() are used by the
    // following questions in order.
    RecordingDialogs dialogs;
    int portId = -1;
    std::unique_ptr<AccessPortConfig> dock;
};

// One parameter row: the port type, how the port is prepared, and the expected visibility and
// enabled states.
struct KeyringCase
{
    const char* name;
    std::string type;
    std::function<void(TestPort&)> prepare;
    // groupShown is groupSecurity, shieldEnabled is labelIsSecure, keyringShown covers both
    // labelKeyring and comboKeyring, and keyringEnabled is comboKeyring only.
    bool groupShown, shieldEnabled, keyringShown, keyringEnabled;
};

// Lets gtest print a case by its name instead of dumping the struct, whose std::function member
// has no printable form.
void PrintTo(const KeyringCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class KeyringGroupTest : public SecurityTest, public ::testing::WithParamInterface<KeyringCase>
{
};

TEST_P(KeyringGroupTest, ShowsTheSecurityStateAndTheKeyringChoice)
{
    showPort(GetParam().type, GetParam().prepare);
    EXPECT_EQ(!hidden("groupSecurity"), GetParam().groupShown);
    EXPECT_EQ(enabled("labelIsSecure"), GetParam().shieldEnabled);
    EXPECT_EQ(!hidden("labelKeyring"), GetParam().keyringShown);
    EXPECT_EQ(!hidden("comboKeyring"), GetParam().keyringShown);
    EXPECT_EQ(enabled("comboKeyring"), GetParam().keyringEnabled);
    // "Create new ..." hides the group again.
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    EXPECT_TRUE(hidden("groupSecurity"));
}

const std::string routingSecure = "knx.ip.routing.security.01_is_secure";
const std::string tunnelSecure = "knx.ip.tunneling.security.01_is_security_supported";
const std::string keyringId = "knx.keyring_id";

// The four flags of each row are, in order, group shown, shield enabled, keyring shown and keyring
// enabled; the USB row keeps the group hidden while the keyring label and combo still show.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyringGroupTest,
    ::testing::Values(
        KeyringCase{"TunnelSupportingSecurity", "knx.ip.tunneling",
                    [](TestPort& p) { p.setProperty(tunnelSecure, true); }, true, true, false, false},
        KeyringCase{"SecureRouting", "knx.ip.routing", [](TestPort& p) { p.setProperty(routingSecure, true); }, true,
                    true, false, false},
        // The routing flag, when present, is the one that counts.
        KeyringCase{"RoutingFlagFirst", "knx.ip.routing",
                    [](TestPort& p) {
                        p.setProperty(routingSecure, false);
                        p.setProperty(tunnelSecure, true);
                    },
                    true, false, false, false},
        KeyringCase{"PlainTunnel", "knx.ip.tunneling", [](TestPort&) {}, true, false, false, false},
        KeyringCase{"UsbNeverShowsTheGroup", "knx.usb",
                    [](TestPort& p) { p.setProperty(keyringId, std::string("P-1")); }, false, false, true, true},
        KeyringCase{"KeyringChoice", "knx.ip.tunneling",
                    [](TestPort& p) { p.setProperty(keyringId, std::string("P-1")); }, true, false, true, true},
        KeyringCase{"ReadOnlyKeyring", "knx.ip.tunneling",
                    [](TestPort& p) {
                        p.setProperty(keyringId, std::string("P-1"));
                        // A read-only keyring id keeps the combo visible but disables it.
                        setReadOnly(p, keyringId, true);
                    },
                    true, false, true, false},
        KeyringCase{"OpenPortKeyring", "knx.ip.tunneling",
                    [](TestPort& p) {
                        p.setProperty(keyringId, std::string("P-1"));
                        // Opening the port before it is shown disables the keyring combo in the
                        // same way as a read-only id.
                        p.open();
                    },
                    true, false, true, false},
        KeyringCase{"HiddenKeyring", "knx.ip.tunneling",
                    [](TestPort& p) {
                        p.setProperty(keyringId, std::string("P-1"));
                        // Hiding the property hides label and combo, yet the combo stays enabled:
                        // only read-only and open states disable it.
                        setVisible(p, keyringId, false);
                    },
                    true, false, false, true}),
    [](const ::testing::TestParamInfo<KeyringCase>& info) { return std::string(info.param.name); });

const std::string kivoFlag = "knx.is_kivo_host_security_supported";
const std::string clientKey = "kivo.security.client_key";
const std::string counterKey = "kivo.security.new_send_seq_number";
const std::string newKey = "kivo.security.new_client_key";
// Sixteen bytes that differ from the 16 x FF the client key edit always shows, so a shown key
// would be told apart.
const Bytes currentKey(16, 0x5A);

TEST_F(SecurityTest, KivoGroupNeedsTheFlagAndAKeyProperty)
{
    struct Case
    {
        const char* name;
        std::function<void(TestPort&)> prepare;
        bool shown;
    };
    // The group shows only with the flag true and at least one of the client key or counter
    // properties present.
    const Case cases[] = {
        {"no flag", [](TestPort& p) { p.setProperty(clientKey, currentKey); }, false},
        {"flag false",
         [](TestPort& p) {
             p.setProperty(kivoFlag, false);
             p.setProperty(clientKey, currentKey);
         },
         false},
        {"flag without keys", [](TestPort& p) { p.setProperty(kivoFlag, true); }, false},
        {"client key",
         [](TestPort& p) {
             p.setProperty(kivoFlag, true);
             p.setProperty(clientKey, currentKey);
         },
         true},
        {"counter",
         [](TestPort& p) {
             p.setProperty(kivoFlag, true);
             p.setProperty(counterKey, Bytes{1, 2, 3, 4, 5, 6});
         },
         true},
    };
    for (const Case& c : cases) {
        showPort("knx.usb", c.prepare);
        EXPECT_EQ(!hidden("groupKivoSecurity"), c.shown) << c.name;
        // Every port here is closed, and the group is enabled only for an open port after a
        // refresh.
        EXPECT_FALSE(enabled("groupKivoSecurity")) << c.name;
        // The current key is never shown; the counter row stays hidden.
        EXPECT_EQ(shownBytes("editClientKey"), Bytes(16, 0xFF)) << c.name;
        for (const char* row : {"labelSndSeqCounter", "editSndSeqCounter", "buttonWriteSndSeqCounter",
                                "buttonSyncSeqCounter"})
            EXPECT_TRUE(hidden(row)) << c.name << " " << row;
    }
    // After the loop the dock is the one from the "counter" case: the hidden counter edit still
    // holds the port's six bytes.
    EXPECT_EQ(shownBytes("editSndSeqCounter"), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(SecurityTest, ACounterOfAnotherKindIsNeitherShownNorLogged)
{
    // Counts only messages on this logger; count() matches by substring.
    LogCapture log("qcl.AccessPortConfig");
    showPort("knx.usb", [](TestPort& p) {
        p.setProperty(kivoFlag, true);
        // A string where bytes are expected: the edit falls back to 6 x FF, a message says the
        // value cannot be read, and the value itself appears in no log message.
        p.setProperty(counterKey, std::string("counter-4711"));
    });
    EXPECT_FALSE(hidden("groupKivoSecurity"));
    EXPECT_EQ(shownBytes("editSndSeqCounter"), Bytes(6, 0xFF));
    EXPECT_GE(log.count("cannot be read"), 1);
    EXPECT_EQ(log.count("4711"), 0);
}

TEST_F(SecurityTest, AnOpenedPortEnablesTheGroupOnlyAtTheNextRefresh)
{
    auto port = showPort("knx.usb", [](TestPort& p) {
        p.setProperty(kivoFlag, true);
        p.setProperty(clientKey, currentKey);
        p.setProperty(keyringId, std::string("P-1"));
    });
    EXPECT_TRUE(enabled("comboKeyring"));
    // With the manager cut off, the open must be told to the dock by hand.
    port->open();
    // onOpened disables the keyring combo at once but leaves the group as it was; only
    // onPropertyModified rereads the port and enables the group.
    dock->onOpened(portId, true);
    EXPECT_FALSE(enabled("groupKivoSecurity"));
    EXPECT_FALSE(enabled("comboKeyring"));
    dock->onPropertyModified(portId);
    EXPECT_TRUE(enabled("groupKivoSecurity"));
    port->close();
    // Closing acts at once in both directions: the group turns disabled and the combo enabled
    // without a further refresh.
    dock->onOpened(portId, false);
    EXPECT_FALSE(enabled("groupKivoSecurity"));
    EXPECT_TRUE(enabled("comboKeyring"));
}

// The key is written only after a question, never as the untouched 16 x FF, and never appears in a box.
TEST_F(SecurityTest, WriteToDeviceAsksAndRefusesAnUnsetKey)
{
    auto port = showPort("knx.usb", [](TestPort& p) {
        p.setProperty(kivoFlag, true);
        p.setProperty(clientKey, currentKey);
    });
    const Bytes key{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

    // The edit still shows 16 x FF, so a warning refuses the write before any question is asked,
    // and new_client_key stays unset.
    click("on_buttonWriteClientKey_clicked");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(),
              "Write KIVO Client Key:\nInvalid argument: Enter the new client key first: a key of only FF bytes is not "
              "written");
    EXPECT_FALSE(port->hasProperty(newKey));

    auto* edit = dockChild<qcl::ByteArrayEdit>(*dock, "editClientKey");
    edit->setBytes(key);
    // The answer is queued before the click; No leaves the port untouched.
    dialogs.answer(QMessageBox::No);
    click("on_buttonWriteClientKey_clicked");
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "question");
    EXPECT_FALSE(port->hasProperty(newKey));

    dialogs.answer(QMessageBox::Yes);
    click("on_buttonWriteClientKey_clicked");
    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    // A confirmed key lands in new_client_key, while client_key keeps its current value.
    EXPECT_EQ(port->getProperty(newKey).extract<Bytes>(), key);

    for (const char* separator : {" ", ""}) {
        // The first eight characters of the key's hex text, once with a separator and once
        // without, must appear in no recorded box.
        const QString keyText = QString::fromStdString(qcl::bytesToHex(key, separator)).left(8);
        for (const auto& box : dialogs.dialogs())
            EXPECT_FALSE(box.text.contains(keyText, Qt::CaseInsensitive)) << box.text.toStdString();
    }
}

TEST_F(SecurityTest, WritesNameTheirActionWhenTheyFail)
{
    showPort("knx.usb", [](TestPort& p) {
        p.setProperty(kivoFlag, true);
        p.setProperty(counterKey, Bytes{1, 2, 3, 4, 5, 6});
        // A read-only counter makes both counter buttons fail with the port's exception, which
        // names the counter property for Write and for Sync alike.
        setReadOnly(p, counterKey, true);
    });
    click("on_buttonWriteSndSeqCounter_clicked");
    click("on_buttonSyncSeqCounter_clicked");
    // "Create new ..." has no port behind it, so the client key write below passes the FF check
    // and then fails for want of a port.
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    dockChild<qcl::ByteArrayEdit>(*dock, "editClientKey")->setBytes(Bytes(16, 0x01));
    dialogs.answer(QMessageBox::Yes);
    click("on_buttonWriteClientKey_clicked");

    // Only warnings are collected; the question answered Yes is left out of the joined text.
    QStringList texts;
    for (const auto& box : dialogs.dialogs())
        if (box.kind == "warning")
            texts.append(box.text);
    const std::string readOnly = "Exception: The property kivo.security.new_send_seq_number is read only";
    EXPECT_EQ(texts.join("\n--\n").toStdString(),
              "Write KIVO send sequence counter:\n" + readOnly + "\n--\nSync KIVO send sequence counter:\n" + readOnly +
                  "\n--\nWrite KIVO Client Key:\nException: Unable to get access port");
}

TEST_F(SecurityTest, SyncWritesTheCounterLikeWrite)
{
    auto port = showPort("knx.usb", [](TestPort& p) {
        p.setProperty(kivoFlag, true);
        p.setProperty(counterKey, Bytes{1, 2, 3, 4, 5, 6});
    });
    auto* edit = dockChild<qcl::ByteArrayEdit>(*dock, "editSndSeqCounter");
    edit->setBytes({9, 8, 7, 6, 5, 4});
    // Sync stores the edit's bytes in the same counter property as Write, and neither asks a
    // question nor shows a box.
    click("on_buttonSyncSeqCounter_clicked");
    EXPECT_EQ(port->getProperty(counterKey).extract<Bytes>(), (Bytes{9, 8, 7, 6, 5, 4}));
    edit->setBytes({1, 1, 1, 1, 1, 1});
    click("on_buttonWriteSndSeqCounter_clicked");
    EXPECT_EQ(port->getProperty(counterKey).extract<Bytes>(), (Bytes{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(SecurityTest, ChoosingAKeyringProjectWritesItToThePort)
{
    auto port = showPort("knx.ip.tunneling", [](TestPort& p) { p.setProperty(keyringId, std::string("P-1")); });
    // The chosen keyring project is written at once into the current port's keyring id.
    dock->setCurentKeyringProject("P-2");
    EXPECT_EQ(port->getProperty(keyringId).convert<std::string>(), "P-2");
    // Nothing to write for "Create new ...".
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    // With no port behind "Create new ...", the keyring id stays "P-2" and no box is shown.
    dock->setCurentKeyringProject("P-3");
    EXPECT_EQ(port->getProperty(keyringId).convert<std::string>(), "P-2");
    EXPECT_TRUE(dialogs.dialogs().empty());
}

}  // namespace
