// The program's main window, enabled as with an open port: alone, with its keys revealed, with the
// bus monitor dock holding a few live rows, on the large screen and on a 1280x800 one (the window
// keeps within it), and with the table of a simulated module read and a value being typed; its
// settings go to a folder of its own and the port manager scans nothing.
#include "Screenshot.h"
#include "SampleTelegrams.h"

#include "app/MainWindow.h"
#include "core/KeyEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "support/device/KivoModule.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <iostream>

namespace {

talvo::MainWindow* makeWindow(bool busmonitorView)
{
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    auto* window = new talvo::MainWindow(false, false, busmonitorView);
    window->enableMainWidget();
    return window;
}

// Does what starts it and waits for the signal; says so when it does not come (the picture then
// shows how far it got).
template <class Signal, class Start>
void awaitSignal(const qcl::MultiAccessPortManager* manager, Signal signal, Start start)
{
    QSignalSpy spy(manager, signal);
    start();
    if (spy.isEmpty() && !spy.wait(20000))
        std::cerr << "the port manager did not report as expected\n";
}

// Shows the bus monitor dock with its sample rows.
void showBusmonitor(talvo::MainWindow& window)
{
    for (auto* dock : window.findChildren<QDockWidget*>()) {
        if (auto* page = dock->findChild<qcl::BusMonitorPage*>()) {
            dock->show();
            talvo::screenshots::addSampleTelegrams(*page->model());
            QApplication::processEvents();
            page->model()->setModified(false);  // no save prompt when the program deletes it
        }
    }
}

}  // namespace

TALVO_SCREENSHOT(main_window)
{
    return makeWindow(false);
}

TALVO_SCREENSHOT(main_window_keys_revealed)
{
    talvo::MainWindow* window = makeWindow(false);
    window->findChild<QCheckBox*>(QStringLiteral("useAuthorize"))->setChecked(true);
    window->findChild<QCheckBox*>(QStringLiteral("writeNewKeyOemProd"))->setChecked(true);
    auto* access = window->findChild<qcl::KeyEdit*>(QStringLiteral("authorizeKey"));
    access->setByteArray(QByteArray::fromHex("9AC1E70D"));
    access->setRevealed(true);
    auto* production = window->findChild<qcl::KeyEdit*>(QStringLiteral("newKeyOemProd"));
    production->setByteArray(QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    production->setRevealed(true);
    return window;
}

TALVO_SCREENSHOT(main_window_with_busmonitor)
{
    talvo::MainWindow* window = makeWindow(true);
    window->resize(1600, 800);
    showBusmonitor(*window);
    return window;
}

// The program's window as large as a 1280x800 screen lets it be: showing the dock keeps it there.
TALVO_SCREENSHOT(main_window_with_busmonitor_1280x800)
{
    talvo::MainWindow* window = makeWindow(true);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->size() == QSize(1280, 800)) {
            window->createWinId();
            window->windowHandle()->setScreen(screen);
            window->setGeometry(screen->availableGeometry().adjusted(0, 0, 0, -40));
        }
    }
    showBusmonitor(*window);
    return window;
}

// The table of a module read through a port of the manager, with the Manufacturer Data editor
// opened by a double-click and "CAFEBABE" typed into it, before the edit ends.
TALVO_SCREENSHOT(main_window_value_editor_typed)
{
    constexpr unsigned short Module = 0x1105;
    talvo::MainWindow* window = makeWindow(false);
    auto* manager = qcl::MultiAccessPortManager::instance();
    // The tool bar's first scan closes every port; the module's port is opened after it.
    awaitSignal(manager, &qcl::MultiAccessPortManager::scanFinished, [] {});
    {
        talvo::test::SimulatedModule module(Module);
        talvo::test::ModuleBus bus;
        bus.attach(module);
        const talvo::test::KivoModule kivo(module, talvo::test::KivoProfile::Module5A0);
        bus.port()->close();
        const int port = manager->addUserPort(bus.port());
        awaitSignal(manager, qOverload<int>(&qcl::MultiAccessPortManager::opened), [&] { manager->open(port); });
        auto* address = window->findChild<qcl::IndividualAddressSmallWidget*>(QStringLiteral("editIndividualAddress"));
        address->setAddress(Module);
        window->readConfiguration();
        // The port goes before the bus; the window stays as with an open port.
        awaitSignal(manager, &qcl::MultiAccessPortManager::closed, [&] { manager->close(port); });
        manager->removeUserPorts();
        window->enableMainWidget();
    }
    // Tall enough for every row of the table.
    window->resize(window->width(), 760);
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        std::cerr << "main_window_value_editor_typed: the window did not become active\n";
    auto* table = window->findChild<QTableView*>(QStringLiteral("tableView"));
    const QRect cell = table->visualRect(window->model().index(1, talvo::ConfigurationModel::ValueColumn));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       table->viewport()->mapTo(window, cell.center()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("CAFEBABE"));
    return window;
}
