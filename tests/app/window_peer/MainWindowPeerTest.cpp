// The main window as a user meets it, on the xcb platform under an X server of the test's own: a
// 5B0.1 module with production interface behind knxd (a tunnel client of its own), a tunnelling port to knxd added as a user
// port and opened by its tool-bar button, the production key and the module's address typed in, and
// Read. The window then lists the module's items, names the module and offers Write; a picture of
// it goes to the screenshots folder given as the program's argument.
// The SDK's headers use the word "slots", which Qt's headers define away: they come first.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "app/MainWindow.h"
#include "core/HexLineEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "core/SpinBox.h"
#include "core/Resources.h"
#include "qtsupport/LsanQtOptions.h"
#include "qtsupport/TsanQtOptions.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/Knxd.h"
#include "support/Xvfb.h"
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace talvo::test {
namespace {

QString screenshotsFolder;

template <class Widget>
Widget* child(QWidget& window, const char* name)
{
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Gives a widget the focus, types into it, then moves the focus on with Tab.
void type(QWidget* widget, const QString& text)
{
    widget->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    QTest::keyClicks(widget, text);
    QTest::keyClick(widget, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([widget] { return !widget->hasFocus(); }));
}

TEST(MainWindowThroughKnxd, ReadsA5B01ModuleOpenedFromTheToolBar)
{
    if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    Knxd knxd;
    SimulatedModule module{0x1105};  // readdressed by the attachment
    KivoModule kivo(module, KivoProfile::Module5B01, 0x0800);
    KnxdModule attachment(module, knxd.address(), knxd.port());

    const std::string settings =
        Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
    Poco::TemporaryFile::registerForDeletion(settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings));
    RecordingDialogs dialogs;
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);

    MainWindow window(false, false, false);
    QSignalSpy scanned(manager, &qcl::MultiAccessPortManager::scanFinished);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(!scanned.isEmpty() || scanned.wait(20000));

    auto port = std::make_shared<vormek::access::TunnelingPort>();
    port->setIpAddress(knxd.address());
    port->setServerPort(knxd.port());
    port->setProperty(vormek::access::keys::NetworkInterface, knxd.address());
    const int portId = manager->addUserPort(ConnectorPtr(port));
    auto* bar = window.findChild<qcl::AccessPortButtonBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAction* action : bar->actions())
            if (action->isCheckable() && action->text().contains(QString::fromStdString(knxd.address())))
                button = action;
        return button != nullptr;
    }));
    QTest::mouseClick(bar->widgetForAction(button), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.centralWidget()->isEnabled(); }, 20000));
    EXPECT_TRUE(manager->isOpen(portId));

    QString oemKey;
    for (unsigned char byte : KivoModule::OemKey)
        oemKey += QString::asprintf("%02X", byte);
    type(child<qcl::HexLineEdit>(window, "authorizeKeyOemProd"), oemKey);
    child<QComboBox>(window, "comboAddressFormat")->setCurrentIndex(1);
    QSpinBox* address = child<qcl::IndividualAddressSmallWidget>(window, "editIndividualAddress")->hexSpinBox();
    address->selectAll();
    type(address, QString::asprintf("%04X", attachment.address()));
    QTest::mouseClick(child<QPushButton>(window, "read"), Qt::LeftButton);

    EXPECT_EQ(window.model().device().getIndividualAddress(), attachment.address());
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs().front().text.toStdString();
    const ConfigurationModel& model = window.model();
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    EXPECT_EQ(rows, QStringList({"Manufacturer Id", "Manufacturer Data", "Order Info", "Hardware Type",
                                 "Serial Number", "FDSK", "ETS certificate"}));
    EXPECT_EQ(model.index(4, 1).data(), "00 FA 01 02 03 04");
    EXPECT_EQ(child<QLineEdit>(window, "editDeviceName")->text(), "KNX KIVO Module 5B0.1");
    EXPECT_TRUE(child<QPushButton>(window, "write")->isEnabled());

    // Tall enough for every row in the picture.
    window.resize(1165, 720);
    QTest::qWait(300);
    QDir().mkpath(screenshotsFolder);
    EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(QDir(screenshotsFolder).filePath("main_window_read.png")));
    window.close();
}

}  // namespace
}  // namespace talvo::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        talvo::test::screenshotsFolder = QString::fromLocal8Bit(argv[1]);
    const talvo::test::Xvfb server;
    if (!server.useForQt())
        return 1;
    qcl::qInitResources();
    qcl::qInitResources2();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
