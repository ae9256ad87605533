// The program's main window, enabled as with an open port; its settings go to a folder of its own
// and the port manager scans nothing.
#include "Screenshot.h"

#include "app/MainWindow.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QDir>
#include <QSettings>

TALVO_SCREENSHOT(main_window)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::temp().filePath(QStringLiteral("talvo-shots")));
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    auto* window = new talvo::MainWindow(false, false, false);
    window->enableMainWidget();
    return window;
}
