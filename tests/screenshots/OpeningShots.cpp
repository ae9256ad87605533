// The main window while a port opens that the user started from the port tool bar: the interface
// takes its time to answer (a test port whose open waits), the bar shows its spinner with the port
// buttons held, and the "Access Port Configuration" dock shows the port with "Opening ..." and takes
// no input. The open is let go, and the port removed, when the picture's window goes. Its settings go
// to a folder of its own and the port manager scans nothing.
#include "Screenshot.h"

#include "qcl/vormek/access/connection/support/TestPort.h"
#include "app/MainWindow.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

TALVO_SCREENSHOT(main_window_opening_from_the_tool_bar)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::temp().filePath(QStringLiteral("talvo-shots")));
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    auto* window = new talvo::MainWindow(false, false, false);
    window->resize(1280, 800);
    // The bar's first scan closes every port: it is over before the port opens.
    {
        QEventLoop loop;
        QObject::connect(manager, &qcl::MultiAccessPortManager::scanFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    auto port = talvo::test::TestPort::make("KNX IP Interface 10.201.0.1");
    const int portId = manager->addUserPort(port);
    QObject::connect(window, &QObject::destroyed, [manager, port, portId] {
        port->releaseOpen();
        manager->removeUserPort(portId);
    });
    window->findChild<QDockWidget*>(QStringLiteral("accessPortConfig_"))->show();
    window->show();
    QApplication::processEvents();
    port->holdOpen();
    for (QAction* action : window->findChild<qcl::AccessPortButtonBar*>()->actions())
        if (action->data().toInt() == portId && !action->data().isNull())
            action->trigger();
    QApplication::processEvents();
    return window;
}
