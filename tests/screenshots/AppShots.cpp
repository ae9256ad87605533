// The program's main window, enabled as with an open port, alone and with the bus monitor dock
// holding a few live rows; its settings go to a folder of its own and the port manager scans
// nothing.
#include "Screenshot.h"
#include "SampleTelegrams.h"

#include "app/MainWindow.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QSettings>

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

}  // namespace

TALVO_SCREENSHOT(main_window)
{
    return makeWindow(false);
}

TALVO_SCREENSHOT(main_window_with_busmonitor)
{
    talvo::MainWindow* window = makeWindow(true);
    window->resize(1600, 800);
    for (auto* dock : window->findChildren<QDockWidget*>()) {
        if (auto* page = qobject_cast<qcl::BusMonitorPage*>(dock->widget())) {
            dock->show();
            talvo::screenshots::addSampleTelegrams(*page->model());
            QApplication::processEvents();
            page->model()->setModified(false);  // no save prompt when the program deletes it
        }
    }
    return window;
}
