// The port configuration dock against a real KNXnet/IP server: knxd in a peer namespace is found by
// the dock's scan, its tunnelling port is opened, closed and tested from the dock, and a tunnelling
// port made from the dock's prototype and pointed at knxd passes Test and becomes a user port.
// The SDK's headers come before Qt's, whose "slots" macro they would meet.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/KnxNetIpTimings.h"
#include "core/propertybrowser/QtProperty.h"
#include "vormek/access/connection/AccessPortConfig.h"
#include "vormek/access/connection/AccessPortPropertyBrowsers.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/KnxdPeer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace talvo::test {
namespace {

const std::string tunnelType = "knx.ip.tunneling";

template <class Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class ShutdownAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { qcl::MultiAccessPortManager::instance()->shutdown(); }
};

const auto* const shutdownAtEnd = ::testing::AddGlobalTestEnvironment(new ShutdownAtEnd);

class DockThroughKnxd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = KnxdPeer::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<KnxdPeer>(1);
        // No USB interface here: the scan looks for KNXnet/IP servers only.
        manager.disablePortType("knx.usb");
        dock = std::make_unique<qcl::AccessPortConfig>();
    }

    void TearDown() override
    {
        dock.reset();
        manager.close();
        manager.removeUserPorts();
    }

    template <class Widget = QPushButton>
    Widget* child(const char* name) const
    {
        return dock->findChild<Widget*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const { return child<QWidget>(name)->isVisibleTo(dock.get()); }
    int currentPortId() const { return child<QComboBox>("comboAccessPorts")->currentData().toInt(); }
    // "Create new ...", the tunnelling type, and knxd's address in the prototype's settings.
    void newTunnelToKnxd()
    {
        auto* combo = child<QComboBox>("comboAccessPorts");
        combo->setCurrentIndex(combo->findData(-1));
        auto* types = child<QComboBox>("comboUserPortType");
        types->setCurrentIndex(types->findData(QString::fromStdString(tunnelType)));
        edit("knx.ip.tunneling.ip_address", knxd->peerAddress());
        edit("knx.ip.network_interface", knxd->localAddress());
    }
    // Writes a setting through the tree, as an edit of its row does.
    void edit(const std::string& key, const std::string& value)
    {
        auto* tree = child<qcl::AccessPortPropertyBrowsers>("settingsView");
        tree->setValue(key, value);
        emit tree->propertyChanged(QString::fromStdString(key));
    }

    qcl::MultiAccessPortManager& manager = *qcl::MultiAccessPortManager::instance();
    RecordingDialogs dialogs;
    std::unique_ptr<KnxdPeer> knxd;
    std::unique_ptr<qcl::AccessPortConfig> dock;
};

TEST_F(DockThroughKnxd, ScansThenOpensClosesAndTestsTheServersTunnel)
{
    child("buttonScan")->click();
    EXPECT_FALSE(dock->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));

    ConnectorPtr tunnel;
    for (const ConnectorPtr& port : manager.enumeratedPorts())
        if (port->getPortType() == tunnelType)
            tunnel = port;
    ASSERT_NE(tunnel, nullptr);
    const int tunnelId = tunnel->getProperty("port.id").convert<int>();
    auto* combo = child<QComboBox>("comboAccessPorts");
    ASSERT_GE(combo->findData(tunnelId), 0);
    dock->selectPort(tunnelId);
    EXPECT_EQ(combo->currentText().toStdString(), tunnel->getDescription());
    EXPECT_TRUE(shown("groupSecurity"));
    EXPECT_FALSE(shown("buttonRemove"));

    child("buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonClose"); }));
    EXPECT_TRUE(manager.isOpen(tunnelId));
    EXPECT_TRUE(combo->itemData(combo->findData(tunnelId), Qt::FontRole).value<QFont>().bold());
    child("buttonClose")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonOpen"); }));
    EXPECT_FALSE(manager.isOpen(tunnelId));

    child("buttonTest")->click();
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
    EXPECT_TRUE(shown("labelTestResultOk"));
    EXPECT_FALSE(shown("labelTestResultFailed"));
    EXPECT_FALSE(manager.isOpen(tunnelId));
    for (const auto& box : dialogs.dialogs())
        ADD_FAILURE() << box.kind << ": " << box.text.toStdString();
}

TEST_F(DockThroughKnxd, ATunnelMadeFromThePrototypePassesTestAndBecomesAUserPort)
{
    newTunnelToKnxd();
    dialogs.answer(QMessageBox::Yes);

    // Passed: the only box is the question, asked after the open and close succeeded. The added port
    // becomes the current entry, which clears the test result labels.
    child("buttonTest")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.dialogs().empty(); }));
    ASSERT_EQ(dialogs.dialogs().size(), 1u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(), "Add the port to the user port list?");
    ASSERT_EQ(manager.userPorts().size(), 1u);
    const ConnectorPtr added = manager.userPorts().front();
    EXPECT_EQ(currentPortId(), added->getProperty("port.id").convert<int>());
    EXPECT_EQ(added->getProperty("knx.ip.tunneling.ip_address").convert<std::string>(), knxd->peerAddress());
    EXPECT_TRUE(shown("buttonRemove"));

    // The new user port opens from the dock like any other.
    child("buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonClose"); }));
}

// A port whose open fails shows nothing of a server it reached before: after knxd's tunnel was open,
// the port is pointed at an address where nothing answers; the failed open leaves the port's text
// without knxd's name and its tree without the bus state of the old connection.
TEST_F(DockThroughKnxd, AFailedOpenLeavesNothingOfTheOldServer)
{
    newTunnelToKnxd();
    child("buttonAdd")->click();
    ASSERT_EQ(manager.userPorts().size(), 1u);
    const ConnectorPtr port = manager.userPorts().front();
    const std::string name = "peer1-1";
    child("buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonClose"); }));
    auto* combo = child<QComboBox>("comboAccessPorts");
    ASSERT_TRUE(waitUntil([&] { return combo->currentText().contains(QString::fromStdString(name)); }))
        << combo->currentText().toStdString();
    child("buttonClose")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonOpen"); }));
    // A closed port knows no bus state.
    EXPECT_NE(port->getProperty("knx.knx_bus_state").convert<unsigned int>(), 2u);

    // Nothing answers at the peer's next address.
    const std::string nobody = knxd->peerAddress().substr(0, knxd->peerAddress().rfind('.')) + ".3";
    edit("knx.ip.tunneling.ip_address", nobody);
    child("buttonOpen")->click();
    // The open runs off the GUI thread; its box comes when it has given up.
    ASSERT_TRUE(waitUntil([&] { return !dialogs.dialogs().empty(); }));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Open port:\n")) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_FALSE(port->isOpen());
    auto* tree = child<qcl::AccessPortPropertyBrowsers>("settingsView");
    ASSERT_TRUE(waitUntil([&] { return combo->currentText() == QString::fromStdString(nobody); }))
        << combo->currentText().toStdString();
    EXPECT_EQ(port->getDescription(), nobody);
    EXPECT_NE(port->getProperty("knx.knx_bus_state").convert<unsigned int>(), 2u);  // Connected
    QtProperty* busState = tree->property("knx.knx_bus_state");
    ASSERT_NE(busState, nullptr);
    EXPECT_NE(busState->valueText(), "Connected");
    EXPECT_EQ(tree->property("knx.ip.tunnel_individual_address"), nullptr);
}

// A tunnel lost while open (knxd gone) looks as after Close, in the combo and the tree: the port's
// name without the tunnel address, no tunnel address row, the bus state not "Connected".
TEST_F(DockThroughKnxd, ALostTunnelLooksLikeAClosedOne)
{
    child("buttonScan")->click();
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
    std::shared_ptr<vormek::access::TunnelingPort> tunnel;
    for (const ConnectorPtr& port : manager.enumeratedPorts())
        if (port->getPortType() == tunnelType)
            tunnel = std::dynamic_pointer_cast<vormek::access::TunnelingPort>(port);
    ASSERT_NE(tunnel, nullptr);
    // Heartbeats every few hundred milliseconds, so that the loss is noticed within a second.
    vormek::access::KnxNetIpTimings quick;
    quick.heartbeatTickMs = 100;
    quick.quietIntervalMs = 200;
    quick.connectionStateResponseMs = 300;
    quick.disconnectResponseMs = 300;
    tunnel->setConnectionTimings(quick);
    const int tunnelId = tunnel->getProperty("port.id").convert<int>();
    dock->selectPort(tunnelId);
    auto* combo = child<QComboBox>("comboAccessPorts");
    auto* tree = child<qcl::AccessPortPropertyBrowsers>("settingsView");
    const std::string addressKey = "knx.ip.tunnel_individual_address";

    child("buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonClose") && combo->currentText().contains('('); }))
        << combo->currentText().toStdString();
    EXPECT_NE(tree->property(addressKey), nullptr);

    knxd.reset();
    ASSERT_TRUE(waitUntil([&] { return shown("buttonOpen"); }));
    EXPECT_FALSE(manager.isOpen(tunnelId));
    EXPECT_EQ(tunnel->getDescription().find('('), std::string::npos) << tunnel->getDescription();
    EXPECT_TRUE(waitUntil([&] { return !combo->currentText().contains('('); })) << combo->currentText().toStdString();
    EXPECT_EQ(tree->property(addressKey), nullptr);
    QtProperty* busState = tree->property("knx.knx_bus_state");
    ASSERT_NE(busState, nullptr);
    EXPECT_NE(busState->valueText(), "Connected");
}

}  // namespace
}  // namespace talvo::test
