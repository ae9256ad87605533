/*
 * Tests how the AccessPortConfig dock follows the shared manager and reports to the user. The port
 * combo lists enumerated KNX ports, user ports and a "Create new ..." entry in sections, and the
 * chosen entry decides which buttons show. Scans, opens and tests run off the GUI thread; the dock
 * disables itself until they end, so many checks wait with waitUntil for the manager's signals to
 * arrive. Every failure box names its action. A user's editing of the settings tree is driven by
 * real mouse and key events on the shown window. Unlike the security tests, the dock here stays
 * connected to the manager.
 */
#include "vormek/access/connection/AccessPortConfig.h"
#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/AccessPortPropertyBrowsers.h"

#include "access/core/AccessPortFactory.h"
#include "access/core/Exception.h"
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "utility/PropertyAttributes.h"

#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/DockProbe.h"
#include "support/EventLoopWait.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using qcl::AccessPortConfig;
using namespace talvo::test;

namespace {

// An access port that is no KNX port (a capture-only interface, say): a scan of "test.plain" finds
// one. The selections list such ports; the dock does not.
class PlainPort : public vormek::access::AccessPort
{
public:
    static constexpr const char* TypeKey = "test.plain";

    // The type key is set at construction, so every instance reports TypeKey as its port type.
    PlainPort() : AccessPort(nullptr) { setProperty("port.type", std::string(TypeKey)); }
    ~PlainPort() override { close(); }

    // Once per process.
    static void registerType()
    {
        static bool registered = false;
        // std::exchange returns the old flag and sets it, so calls from several tests register one
        // creator and one type entry in total.
        if (std::exchange(registered, true))
            return;
        auto& factory = vormek::access::AccessPortFactory::instance();
        factory.addCreator([](const std::string& typeKey) -> vormek::connector::Connector::Ptr {
            // Answers only for TypeKey and returns null for any other key.
            return typeKey == TypeKey ? std::make_shared<PlainPort>() : nullptr;
        });
        factory.addTypeList([](std::vector<std::string>& typeKeys) { typeKeys.push_back(TypeKey); });
    }

    std::string getDescription() const override { return "Plain"; }

protected:
    // Each scan of this type finds exactly one endpoint.
    void enumerateImpl(std::vector<vormek::utility::PropertyCollection>& endpoints) override
    {
        vormek::utility::PropertyCollection endpoint;
        endpoint.setProperty("port.type", std::string(TypeKey));
        endpoints.push_back(endpoint);
    }
};

class DockTest : public FailOnQtWarning
{
protected:
    // Returns the id the manager hands out for the new user port.
    int addUserPort(const std::string& description) { return manager.addUserPort(TestPort::make(description)); }
    QPushButton* button(const char* name) const { return dockChild<QPushButton>(*dock, name); }
    void makeDock() { dock = std::make_unique<AccessPortConfig>(); }
    bool chooseType(const std::string& typeKey)
    {
        auto* types = dockChild<QComboBox>(*dock, "comboUserPortType");
        // findData gives -1 for an unlisted key; setCurrentIndex(-1) then clears the choice, and
        // the false result lets the caller assert.
        const int index = types->findData(QString::fromStdString(typeKey));
        types->setCurrentIndex(index);
        return index >= 0;
    }
    QString lastBoxText() const { return dialogs.dialogs().empty() ? QString() : dialogs.dialogs().back().text; }
    // A new dock, shown and active, with a new tunnel chosen: its settings tree is the user's.
    void showNewTunnelSettings()
    {
        // Shown and active, so that mouse events sent to its window handle reach the tree; callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE because the asserts here only return from this
        // helper.
        makeDock();
        dock->show();
        QApplication::setActiveWindow(dock.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dock.get()));
        ASSERT_TRUE(choosePort(*dock, "Create new ..."));
        ASSERT_TRUE(chooseType("knx.ip.tunneling"));
    }
    // Clicks the button with the port's open held, as by an interface that does not answer: while it
    // waits, the GUI thread goes on (a timer ticks), the dock shows "Opening ..." and takes no input,
    // and `meanwhile` runs; then the open is let go and the dock waits for its end.
    void clickWhileTheOpenWaits(TestPort& port, const char* name, const std::function<void()>& meanwhile = {})
    {
        // Timer ticks prove the GUI event loop keeps running while the open blocks on another
        // thread.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        // The port's open now blocks until releaseOpen; isOpenHeld turns true once the opening
        // thread is waiting inside it.
        port.holdOpen();
        button(name)->click();
        ASSERT_TRUE(waitUntil([&] { return port.isOpenHeld(); }));
        // Five ticks at 10 ms each only arrive if the GUI thread goes on while the open waits.
        ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(port.isOpenHeld());
        EXPECT_TRUE(isShown(*dock, "buttonOpening"));
        EXPECT_FALSE(isShown(*dock, "buttonOpen"));
        EXPECT_FALSE(dock->isEnabled());
        port.releaseOpen();
        // Re-enabling the dock marks the end of the open as seen by the dock.
        ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
        EXPECT_FALSE(isShown(*dock, "buttonOpening"));
    }

    qcl::MultiAccessPortManager& manager = sharedManager();
    RecordingDialogs dialogs;
    std::unique_ptr<AccessPortConfig> dock;
};

TEST_F(DockTest, ComboListsTheScansKnxPortsTheUserPortsAndCreateNew)
{
    const std::string kept = blacklistableText("Kept");
    const std::string hidden = blacklistableText("Hidden");
    scanSharedManager({kept, hidden});
    addUserPort("U");
    const auto idOf = [this](const std::string& description) {
        for (const ConnectorPtr& port : manager.enumeratedPorts())
            if (port->getDescription() == description)
                return portIdOf(port);
        return -1;
    };
    // A blacklisted scanned port drops out of the combo.
    manager.addToBlacklist(idOf(hidden));
    makeDock();
    // "|" stands for a separator and bracketed entries for section headers; the first scanned port
    // that is not blacklisted is current.
    EXPECT_EQ(portComboLayout(*dock).join(", ").toStdString(),
              "|, [Enumerated KNX ports ...], " + kept + ", |, [User ports ...], U, |, Create new ...");
    EXPECT_EQ(currentPortText(*dock).toStdString(), kept);
    // The last entry, "Create new ...", carries -1 as its data, the id no port has.
    EXPECT_EQ(portCombo(*dock)->itemData(portCombo(*dock)->count() - 1).toInt(), -1);

    // Every scanned port blacklisted: the first user port is current.
    manager.addToBlacklist(idOf(kept));
    // No new dock is made: the existing combo follows the blacklist through the manager's signal.
    EXPECT_EQ(portComboLayout(*dock).join(", ").toStdString(),
              "|, [Enumerated KNX ports ...], |, [User ports ...], U, |, Create new ...");
    EXPECT_EQ(currentPortText(*dock).toStdString(), "U");
}

TEST_F(DockTest, EnumeratedPortsThatAreNoKnxPortsAreNotListed)
{
    PlainPort::registerType();
    // Registering the type and enabling it on the manager makes every scan find one PlainPort next
    // to "A".
    manager.enablePortType(PlainPort::TypeKey);
    scanSharedManager({"A"});
    // Two ports come from the scan, "A" and the plain one; only "A" is listed.
    ASSERT_EQ(manager.enumeratedPorts().size(), 2u);
    makeDock();
    EXPECT_EQ(portComboLayout(*dock).join(", ").toStdString(),
              "|, [Enumerated KNX ports ...], A, |, [User ports ...], |, Create new ...");
}

TEST_F(DockTest, TheChosenEntryDecidesWhichButtonsShow)
{
    scanSharedManager({"Closed scan", "Open scan"});
    // Opens the last scanned port, "Open scan", by its id.
    manager.open(portIdOf(manager.enumeratedPorts().back()));
    addUserPort("Closed user");
    manager.open(addUserPort("Open user"));
    makeDock();

    struct Case
    {
        QString entry;
        bool open, close, add, remove, typeCombo;
    };
    const Case cases[] = {
        {"Closed scan", true, false, false, false, false},
        {"Open scan", false, true, false, false, false},
        {"Closed user", true, false, false, true, false},
        {"Open user", false, true, false, true, false},
        {"Create new ...", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(choosePort(*dock, c.entry));
        EXPECT_EQ(isShown(*dock, "buttonOpen"), c.open) << c.entry.toStdString();
        EXPECT_EQ(isShown(*dock, "buttonClose"), c.close) << c.entry.toStdString();
        EXPECT_EQ(isShown(*dock, "buttonAdd"), c.add) << c.entry.toStdString();
        EXPECT_EQ(isShown(*dock, "buttonRemove"), c.remove) << c.entry.toStdString();
        EXPECT_EQ(isShown(*dock, "comboUserPortType"), c.typeCombo) << c.entry.toStdString();
        // Test shows for every entry, new ones included.
        EXPECT_TRUE(isShown(*dock, "buttonTest"));
    }

    // A section header changes nothing.
    portCombo(*dock)->setCurrentIndex(portComboLayout(*dock).indexOf("[User ports ...]"));
    // Choosing the header keeps the previous entry's state, here that of "Create new ...".
    EXPECT_TRUE(isShown(*dock, "buttonAdd"));
    EXPECT_TRUE(isShown(*dock, "comboUserPortType"));
}

// The mock port is made by the factory but listed for no user; the test port type is enabled on the
// manager (SharedManager.h), as a program enables a type of its own.
TEST_F(DockTest, NewPortsAreOfferedInTheListedTypesButNotUsbNorExcludedTypes)
{
    // The routing type is added to the manager, yet it must appear neither in the new-port types
    // nor in the scan view.
    manager.addPortType("knx.ip.routing");
    makeDock();
    auto* types = dockChild<QComboBox>(*dock, "comboUserPortType");
    QStringList keys;
    for (int i = 0; i < types->count(); ++i)
        keys.append(types->itemData(i).toString());
    EXPECT_FALSE(keys.contains("mock"));
    EXPECT_TRUE(keys.contains(TestPort::TypeKey));
    EXPECT_TRUE(keys.contains("knx.ip.tunneling"));
    EXPECT_FALSE(keys.contains("knx.ip.routing"));
    EXPECT_FALSE(keys.contains("knx.usb"));
    EXPECT_FALSE(keys.contains("knx.kivo.usb"));
    // Sorted by the name shown.
    QStringList names;
    for (int i = 0; i < types->count(); ++i)
        names.append(types->itemText(i));
    QStringList sorted = names;
    // std::sort on QStringList orders by QString's operator<, which compares code units and
    // ignores the locale.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);

    // The scan type list leaves the excluded type out too.
    auto* view = dockChild<QAbstractItemView>(*dock, "scanView");
    QStringList listed;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        listed.append(view->model()->index(row, 0).data().toString());
    // The scan view lists types by the names getAccessPortTypeName gives them.
    EXPECT_TRUE(listed.contains(qcl::getAccessPortTypeName("knx.ip.tunneling")));
    EXPECT_FALSE(listed.contains(qcl::getAccessPortTypeName("knx.ip.routing")));
}

TEST_F(DockTest, UncheckingATypeLeavesItOutOfTheNextScan)
{
    makeDock();
    auto* view = dockChild<QAbstractItemView>(*dock, "scanView");
    QAbstractItemModel* types = view->model();
    // Finds the test type's row by its exact display text; exactly one row must match.
    const QModelIndexList found = types->match(types->index(0, 0), Qt::DisplayRole, "test.port", 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(types->flags(found[0]) & Qt::ItemIsUserCheckable);

    // Unchecking writes through to manager.portTypes(), so the next scan skips the type and "A" is
    // not found.
    EXPECT_TRUE(types->setData(found[0], Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(manager.portTypes().at("test.port"));
    scanSharedManager({"A"});
    EXPECT_FALSE(portComboLayout(*dock).contains("A"));

    EXPECT_TRUE(types->setData(found[0], Qt::Checked, Qt::CheckStateRole));
    scanSharedManager({"A"});
    EXPECT_TRUE(portComboLayout(*dock).contains("A"));
    // Only the check state is editable: a DisplayRole write is refused.
    EXPECT_FALSE(types->setData(found[0], Qt::Unchecked, Qt::DisplayRole));
}

TEST_F(DockTest, AnOpenElsewhereMakesTheEntryCurrentOnlyWhileTheDockIsVisible)
{
    addUserPort("First");
    const int second = addUserPort("Second");
    const int third = addUserPort("Third");
    makeDock();
    const auto isBold = [this](const QString& text) {
        const int index = portCombo(*dock)->findText(text);
        return portCombo(*dock)->itemData(index, Qt::FontRole).value<QFont>().bold();
    };

    // An open through the manager bolds the entry even while the dock is hidden, but does not
    // change the current entry.
    manager.open(second);
    ASSERT_TRUE(waitUntil([&] { return isBold("Second"); }));
    EXPECT_EQ(currentPortText(*dock).toStdString(), "First");

    // Once the dock is visible, an open elsewhere makes that entry current and shows Close.
    dock->show();
    manager.open(third);
    ASSERT_TRUE(waitUntil([&] { return isBold("Third"); }));
    EXPECT_EQ(currentPortText(*dock).toStdString(), "Third");
    EXPECT_TRUE(isShown(*dock, "buttonClose"));

    manager.close(third);
    // Closing removes the bold and brings Open back for the current entry.
    ASSERT_TRUE(waitUntil([&] { return !isBold("Third"); }));
    EXPECT_TRUE(isShown(*dock, "buttonOpen"));
}

TEST_F(DockTest, AScanDisablesTheDockUntilItsEnd)
{
    makeDock();
    QSignalSpy finished(&manager, &qcl::MultiAccessPortManager::scanFinished);
    for (const bool alreadyRunning : {false, true}) {
        TestPort::setFound({"A"});
        // In the second round a scan already runs when the button is clicked; the dock must
        // disable and re-enable in the same way.
        if (alreadyRunning)
            manager.scan();
        button("buttonScan")->click();
        EXPECT_FALSE(dock->isEnabled());
        EXPECT_FALSE(isShown(*dock, "buttonScan"));
        EXPECT_TRUE(isShown(*dock, "buttonScanning"));
        ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); })) << alreadyRunning;
        EXPECT_TRUE(portCombo(*dock)->isEnabled());
        EXPECT_TRUE(isShown(*dock, "buttonScan"));
        EXPECT_FALSE(isShown(*dock, "buttonScanning"));
        EXPECT_EQ(currentPortText(*dock).toStdString(), "A");
    }
    // The progress slot writes the percentage into the Scanning button's text.
    dock->onScan(40);
    EXPECT_EQ(button("buttonScanning")->text(), "Scanning ... (40 %)");
}

TEST_F(DockTest, AddRemoveAndSelectPort)
{
    makeDock();
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    ASSERT_TRUE(chooseType(TestPort::TypeKey));
    button("buttonAdd")->click();
    ASSERT_EQ(manager.userPorts().size(), 1u);
    const int added = portIdOf(manager.userPorts().front());
    EXPECT_EQ(portCombo(*dock)->currentData().toInt(), added);
    EXPECT_EQ(manager.userPorts().front()->getPortType(), TestPort::TypeKey);

    const int other = addUserPort("Other");
    // A known id selects its entry, while the unknown 9999 leaves the selection on the added port.
    dock->selectPort(added);
    EXPECT_EQ(portCombo(*dock)->currentData().toInt(), added);
    dock->selectPort(9999);
    EXPECT_EQ(portCombo(*dock)->currentData().toInt(), added);

    // Remove acts on the current entry, the added port, and leaves the other port registered.
    button("buttonRemove")->click();
    EXPECT_FALSE(manager.hasPort(added));
    EXPECT_EQ(portCombo(*dock)->findData(added), -1);
    EXPECT_TRUE(manager.hasPort(other));
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// Every action names itself in its box: "<action>:\n<the manager's or the port's text>".
TEST_F(DockTest, FailuresNameTheirAction)
{
    const int gone = addUserPort("Gone");
    const int failing = addUserPort("Failing");
    // The port's open will throw the given exception.
    std::dynamic_pointer_cast<TestPort>(manager.getPort(failing))->setOpenFailure(Poco::Exception("no interface"));
    // A KNXnet/IP server that did not answer is the interface to the user, whatever the SDK calls it.
    const int silent = addUserPort("Silent");
    std::dynamic_pointer_cast<TestPort>(manager.getPort(silent))
        ->setOpenFailure(vormek::access::NoResponseLocalDeviceException("Nothing answered at 10.201.0.1:3671"));
    makeDock();
    // The port goes while the dock still lists it.
    manager.blockSignals(true);
    manager.removeUserPort(gone);
    manager.blockSignals(false);

    struct Case
    {
        QString entry;
        const char* button;
        QString text;
    };
    const Case cases[] = {
        {"Gone", "buttonRemove", "Remove user port:\nException: Unable to get access port"},
        {"Gone", "buttonOpen", "Open port:\nException: Unable to get access port"},
        {"Failing", "buttonOpen", "Open port:\nException: no interface"},
        {"Silent", "buttonOpen", "Open port:\nNo response from the interface: Nothing answered at 10.201.0.1:3671"},
    };
    for (const Case& c : cases) {
        const std::size_t before = dialogs.dialogs().size();
        ASSERT_TRUE(choosePort(*dock, c.entry));
        // Builds the slot name from the button's object name, such as "on_buttonOpen_clicked", and
        // calls it directly.
        QMetaObject::invokeMethod(dock.get(), (QByteArray("on_") + c.button + "_clicked").constData());
        // An open ends on the manager's thread: its box comes when the end reaches the dock.
        ASSERT_TRUE(waitUntil([&] { return dialogs.dialogs().size() > before; })) << c.button;
        // Exactly one box per action, not one per failed step.
        ASSERT_EQ(dialogs.dialogs().size(), before + 1) << c.button;
        EXPECT_EQ(dialogs.dialogs().back().title, "Exception");
        EXPECT_EQ(dialogs.dialogs().back().text.toStdString(), c.text.toStdString());
    }
}

// An interface that takes its time to answer, opened by Open or by Test: the GUI thread goes on
// meanwhile (another port's report is shown), the dock shows "Opening ..." and takes no input. At the
// open's end Open leaves the port open or shows the box with the failure; Test closes the port again
// and reports in its labels (and the box).
TEST_F(DockTest, OpenAndTestRunOffTheGuiThreadWithASignUntilTheyEnd)
{
    auto port = TestPort::make("Slow");
    const int portId = manager.addUserPort(port);
    auto other = TestPort::make("Other");
    manager.addUserPort(other);
    makeDock();
    // A fresh number each round makes the renamed entry new, so waitUntil cannot match a previous
    // round's text.
    int renames = 0;
    for (const std::string name : {"buttonOpen", "buttonTest"}) {
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(name + (fails ? ", failing" : ", opening"));
            if (fails)
                port->setOpenFailure(Poco::Exception("no interface"));
            else
                port->setOpenMode(TestPort::OpenMode::Succeed);
            // Each round starts from a closed port, since a successful Open leaves it open.
            if (manager.isOpen(portId))
                manager.close(portId);
            ASSERT_TRUE(choosePort(*dock, "Slow"));
            const std::size_t boxes = dialogs.dialogs().size();
            clickWhileTheOpenWaits(*port, name.c_str(), [&] {
                const QString renamed = QStringLiteral("Other renamed %1").arg(++renames);
                other->setDescription(renamed.toStdString());
                // The event raised on the other port reaches the dock through the manager while
                // the slow open still waits, and the renamed entry has to appear.
                other->raiseEvent(12);
                ASSERT_TRUE(waitUntil([&] { return portComboLayout(*dock).contains(renamed); }));
            });
            // Only a failure shows a box; a passing Test reports through its label alone.
            EXPECT_EQ(dialogs.dialogs().size(), boxes + (fails ? 1 : 0));
            if (name == "buttonTest") {
                EXPECT_EQ(isShown(*dock, "labelTestResultOk"), !fails);
                EXPECT_EQ(isShown(*dock, "labelTestResultFailed"), fails);
                EXPECT_FALSE(manager.isOpen(portId));
                EXPECT_TRUE(isShown(*dock, "buttonOpen"));
            } else if (fails) {
                EXPECT_EQ(lastBoxText().toStdString(), "Open port:\nException: no interface");
                EXPECT_TRUE(isShown(*dock, "buttonOpen"));
            } else {
                EXPECT_TRUE(manager.isOpen(portId));
                // The open state reaches the dock later, hence the wait for Close.
                ASSERT_TRUE(waitUntil([&] { return isShown(*dock, "buttonClose"); }));
                EXPECT_FALSE(isShown(*dock, "buttonOpen"));
            }
        }
    }
}

// One Test button scenario: how the port is prepared, the answers queued for its questions, the
// expected result label, and the recorded boxes.
struct TestCase
{
    const char* name;
    std::function<void(TestPort&)> prepare;
    std::vector<QMessageBox::StandardButton> answers;
    bool passed;
    QStringList boxes;  // "<kind> <text>"
};

void PrintTo(const TestCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class DockTestButton : public DockTest, public ::testing::WithParamInterface<TestCase>
{
};

TEST_P(DockTestButton, ReportsThroughItsLabelsAndBoxes)
{
    auto port = TestPort::make("Tested");
    GetParam().prepare(*port);
    manager.addUserPort(port);
    makeDock();
    ASSERT_TRUE(choosePort(*dock, "Tested"));
    // Answers are queued before the click, as the questions come while the test runs.
    for (QMessageBox::StandardButton answer : GetParam().answers)
        dialogs.answer(answer);
    button("buttonTest")->click();
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));

    EXPECT_EQ(isShown(*dock, "labelTestResultOk"), GetParam().passed);
    EXPECT_EQ(isShown(*dock, "labelTestResultFailed"), !GetParam().passed);
    QStringList boxes;
    for (const auto& box : dialogs.dialogs())
        boxes.append(QString::fromStdString(box.kind) + " " + box.text);
    EXPECT_EQ(boxes.join("\n--\n").toStdString(), GetParam().boxes.join("\n--\n").toStdString());
    // The tested port neither multiplies nor goes away, whatever the answers.
    EXPECT_EQ(manager.userPorts().size(), 1u);
    // No busy cursor may remain after the test ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

const QString spyQuestion = "question Timeout: PEI_Identify.Con missing!\nDo you want to add it as 'Spy' port?";

// A telegram timeout asks about a 'Spy' port only for PEI_Identify.Con; any other telegram gives a
// plain warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DockTestButton,
    ::testing::Values(
        TestCase{"Passes", [](TestPort&) {}, {}, true, {}},
        TestCase{"OpenPortStaysOpen", [](TestPort& port) { port.open(); }, {}, true, {}},
        TestCase{"OpenFails",
                 [](TestPort& port) { port.setOpenFailure(Poco::Exception("no interface")); },
                 {},
                 false,
                 {"warning Exception: no interface"}},
        TestCase{"OtherTelegramTimeout",
                 [](TestPort& port) { port.setOpenFailure(vormek::access::TelegramTimeoutException("M_Reset.ind")); },
                 {},
                 false,
                 {"warning Telegram timeout: M_Reset.ind"}},
        TestCase{"UnconfirmedIdentifyNo",
                 [](TestPort& port) { port.setOpenFailure(vormek::access::TelegramTimeoutException("PEI_Identify.Con")); },
                 {QMessageBox::No},
                 false,
                 {spyQuestion}},
        // No creator knows the spy port type here: Yes ends as a failed test.
        TestCase{"UnconfirmedIdentifyYes",
                 [](TestPort& port) { port.setOpenFailure(vormek::access::TelegramTimeoutException("PEI_Identify.Con")); },
                 {QMessageBox::Yes},
                 false,
                 {spyQuestion, "warning The port type is not supported: raw.serial"}}),
    [](const ::testing::TestParamInfo<TestCase>& info) { return std::string(info.param.name); });

TEST_F(DockTest, TestingANewPortAsksBeforeAddingIt)
{
    makeDock();
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    // With "Create new ..." chosen, Test works on a new port of the chosen type and asks
    // afterwards whether to keep it.
    ASSERT_TRUE(chooseType(TestPort::TypeKey));
    dialogs.answer(QMessageBox::No);
    button("buttonTest")->click();
    EXPECT_FALSE(dock->isEnabled()) << "the copy opens on a thread of its own";
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Quillet");
    EXPECT_EQ(dialogs.dialogs()[0].text, "Add the port to the user port list?");
    // No leaves the user list empty, yet the result label still reports the pass.
    EXPECT_TRUE(manager.userPorts().empty());
    EXPECT_TRUE(isShown(*dock, "labelTestResultOk"));

    dialogs.answer(QMessageBox::Yes);
    button("buttonTest")->click();
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
    ASSERT_EQ(manager.userPorts().size(), 1u);
    // Yes adds the port, makes it the current entry and leaves it closed.
    EXPECT_EQ(portCombo(*dock)->currentData().toInt(), portIdOf(manager.userPorts().front()));
    EXPECT_FALSE(manager.userPorts().front()->isOpen());
}

// The settings tree as a user reaches it: the row with the label, and clicks that come through the
// window as the window system delivers them (pressed buttons known to the application).
class TreeUser
{
public:
    explicit TreeUser(const qcl::AccessPortPropertyBrowsers& browsers)
        : _tree(browsers.treeBrowser()->findChild<QTreeWidget*>())
    {
    }

    QTreeWidgetItem* row(const QString& label) const
    {
        // MatchRecursive also finds rows nested under groups; the first match is taken, and null
        // when none matches.
        const QList<QTreeWidgetItem*> found = _tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    void click(QTreeWidgetItem* row, int column, bool twice = false) const
    {
        // Aims at the middle of the column's header section horizontally and the middle of the
        // row's rect vertically, both in viewport coordinates.
        const QPoint cell(_tree->header()->sectionViewportPosition(column) + _tree->columnWidth(column) / 2,
                          _tree->visualItemRect(row).center().y());
        // QTest mouse functions on a QWindow take positions relative to that window, so the cell
        // is mapped from the viewport to the top-level widget.
        const QPoint at = _tree->viewport()->mapTo(_tree->window(), cell);
        QWindow* window = _tree->window()->windowHandle();
        if (twice)
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        // Lets editors open and close before the caller looks at the focus.
        QApplication::processEvents();
    }
    QTreeWidgetItem* current() const { return _tree->currentItem(); }

private:
    QTreeWidget* _tree;
};

// The new tunnel's IP address typed into the tree and the edit ended with Return, Tab or Escape; then
// a click on another row, on its name or on its value. The first editor goes and the second row's
// opens and takes the focus; the dock stays alive. Escape gives the typed address up.
TEST_F(DockTest, EditingTheIpAddressAndClickingAnotherRow)
{
    // Three ending keys times two columns give six rounds, each with a dock of its own.
    for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape}) {
        for (const int column : {0, 1}) {
            SCOPED_TRACE(QKeySequence(end).toString().toStdString() + " then column " + std::to_string(column));
            ASSERT_NO_FATAL_FAILURE(showNewTunnelSettings());
            auto* browsers = dockChild<qcl::AccessPortPropertyBrowsers>(*dock, "settingsView");
            const TreeUser user(*browsers);
            QTreeWidgetItem* address = user.row("IP Address");
            QTreeWidgetItem* frames = user.row("Show Transport Frames");
            ASSERT_NE(address, nullptr);
            ASSERT_NE(frames, nullptr);
            // The value before typing, expected back after Escape.
            const std::string opened = browsers->value("knx.ip.tunneling.ip_address").toString();

            // A double click on the value column opens the line editor, which takes the focus.
            user.click(address, 1, true);
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(edit, nullptr);
            // Selecting all first makes the typed text replace the old address.
            QTest::keySequence(edit, QKeySequence::SelectAll);
            QTest::keyClicks(edit, "10.201.0.7");
            QTest::keyClick(edit, end);
            user.click(frames, column);

            EXPECT_EQ(user.current(), frames);
            // The second row's editor is a check box, and it must hold the focus.
            auto* box = qobject_cast<QCheckBox*>(browsers->treeBrowser()->editor());
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->hasFocus());
            EXPECT_EQ(browsers->value("knx.ip.tunneling.ip_address").toString(),
                      end == Qt::Key_Escape ? opened : std::string("10.201.0.7"));
            EXPECT_TRUE(dialogs.dialogs().empty());
        }
    }
}

// A new user's typing into a new tunnel's settings, each edit ended with Return: a server port or an
// IP address that cannot be one is kept as typed until then, refused with a box that says why, and
// the row shows the port's value again; one that can be one is taken as typed. The user port added
// afterwards holds only what was taken.
TEST_F(DockTest, ATunnelsServerSettingsAreTakenAsTypedOrRefusedWithAWord)
{
    const std::string serverPort = "knx.ip.tunneling.server_port";
    const std::string server = "knx.ip.tunneling.ip_address";
    const std::string notAnAddress =
        "' is not an IPv4 address (four numbers 0 - 255 without leading zeros, separated by dots, such as "
        "192.168.1.10)";
    struct Case
    {
        QString row;
        const std::string& key;
        QString typed;
        std::string box;  // empty: taken
    };
    // One dock serves all cases in order, so the accepted 3672 and the valid address are what the
    // added port keeps at the end.
    const Case cases[] = {
        {"Server Port", serverPort, "99999", "The 'Server Port' could not write:\n99999 is outside 1 - 65535"},
        {"Server Port", serverPort, "0", "The 'Server Port' could not write:\n0 is outside 1 - 65535"},
        {"Server Port", serverPort, "3672", ""},
        {"Server Port", serverPort, "70000", "The 'Server Port' could not write:\n70000 is outside 1 - 65535"},
        {"IP Address", server, "abc", "The 'IP Address' could not write:\n'abc" + notAnAddress},
        {"IP Address", server, "10.201.0.7", ""},
        {"IP Address", server, "10.201.0.999", "The 'IP Address' could not write:\n'10.201.0.999" + notAnAddress},
    };
    ASSERT_NO_FATAL_FAILURE(showNewTunnelSettings());
    auto* browsers = dockChild<qcl::AccessPortPropertyBrowsers>(*dock, "settingsView");
    const TreeUser user(*browsers);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString() + " " + c.typed.toStdString());
        const std::string before = browsers->value(c.key).toString();
        const std::size_t boxes = dialogs.dialogs().size();
        QTreeWidgetItem* row = user.row(c.row);
        ASSERT_NE(row, nullptr);
        user.click(row, 1, true);
        QWidget* typing = QApplication::focusWidget();
        ASSERT_NE(typing, nullptr);
        QTest::keySequence(typing, QKeySequence::SelectAll);
        QTest::keyClicks(typing, c.typed);
        // Read through the "text" property, so the check works whatever editor the row opened.
        EXPECT_EQ(typing->property("text").toString(), c.typed) << "kept as typed";
        QTest::keyClick(typing, Qt::Key_Return);
        QApplication::processEvents();

        const std::string shown = browsers->value(c.key).toString();
        if (c.box.empty()) {
            EXPECT_EQ(dialogs.dialogs().size(), boxes);
            EXPECT_EQ(shown, c.typed.toStdString());
            continue;
        }
        ASSERT_EQ(dialogs.dialogs().size(), boxes + 1);
        EXPECT_EQ(dialogs.dialogs().back().kind, "warning");
        EXPECT_EQ(dialogs.dialogs().back().text.toStdString(), c.box);
        // A refused value leaves the row showing the port's previous value.
        EXPECT_EQ(shown, before);
    }

    // Add builds the user port from the values the tree holds.
    button("buttonAdd")->click();
    ASSERT_EQ(manager.userPorts().size(), 1u);
    const ConnectorPtr added = manager.userPorts().front();
    EXPECT_EQ(added->getProperty(serverPort).toString(), "3672");
    EXPECT_EQ(added->getProperty(server).toString(), "10.201.0.7");
}

// The tunnel's password and authentication code are masked in the tree; an edit still reaches the port.
TEST_F(DockTest, ATunnelsSecretsAreMaskedYetReachThePort)
{
    const std::string password = "Zx9-secret-pass";
    makeDock();
    ASSERT_TRUE(choosePort(*dock, "Create new ..."));
    ASSERT_TRUE(chooseType("knx.ip.tunneling"));
    auto* tree = dockChild<qcl::AccessPortPropertyBrowsers>(*dock, "settingsView");
    // The server's description shows the security rows of a secured server.
    const std::string passwordKey = "knx.ip.tunneling.security.password";
    const std::string codeKey = "knx.ip.tunneling.security.authenticationCode";
    for (const std::string& key : {passwordKey, codeKey})
        ASSERT_EQ(tree->property(key), nullptr) << key;

    auto port = qcl::createAccessPort("knx.ip.tunneling");
    for (const std::string& key : {passwordKey, codeKey})
        vormek::utility::setVisible(*port, key, true);
    const int portId = manager.addUserPort(ConnectorPtr(port));
    dock->selectPort(portId);
    for (const std::string& key : {passwordKey, codeKey}) {
        QtProperty* row = tree->property(key);
        ASSERT_NE(row, nullptr) << key;
        // The echoMode attribute set to Password masks the row's editor.
        EXPECT_EQ(tree->propertyManager()->attributeValue(row, "echoMode").toInt(), int(QLineEdit::Password));
    }
    tree->setValue(passwordKey, password);
    // Emitting propertyChanged by hand stands in for the editor's signal and carries the value to
    // the port.
    emit tree->propertyChanged(QString::fromStdString(passwordKey));
    EXPECT_EQ(port->getProperty(passwordKey).convert<std::string>(), password);
    // The 15-character password shows as eight asterisks, so the text reveals nothing, not even
    // its length.
    EXPECT_EQ(tree->property(passwordKey)->valueText(), "********");
}

}  // namespace
