// The program's main window, enabled as with an open port: alone, with its keys revealed, and with
// the bus monitor dock holding a few live rows, on the large screen and on a 1280x800 one (the
// window keeps within it); its settings go to a folder of its own and the port manager scans
// nothing.
#include "Screenshot.h"
#include "SampleTelegrams.h"

#include "app/MainWindow.h"
#include "core/KeyEdit.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

talvo::MainWindow* makeWindow(bool busmonitorView)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::temp().filePath(QStringLiteral("talvo-shots")));
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    auto* window = new talvo::MainWindow(false, false, busmonitorView);
    window->enableMainWidget();
    return window;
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
