// The main window's port tool bar with a scanned port, a blacklisted scanned port (no button) and two
// user ports, one of them open. The ports are test ports; the process-wide manager scans only their
// type and is shut down when the picture's window goes.
#include "Screenshot.h"

#include "qcl/vormek/access/connection/support/TestPort.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

namespace {

using talvo::test::TestPort;

// Runs the event loop until the manager's next scan has finished (the bar starts one after 200 ms).
void waitForScan(qcl::MultiAccessPortManager* manager)
{
    QEventLoop loop;
    QObject::connect(manager, &qcl::MultiAccessPortManager::scanFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

int idOf(const ConnectorPtr& port)
{
    return port->getProperty("port.id").convert<int>();
}

}  // namespace

TALVO_SCREENSHOT(access_port_tool_bar)
{
    TestPort::registerType();
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    manager->enablePortType(TestPort::TypeKey);
    TestPort::setFound({"KNX USB Interface", "KNX IP Router 192.168.1.30"});

    auto* window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Access ports"));
    QObject::connect(window, &QObject::destroyed, [manager] { manager->shutdown(); });
    auto* bar = new qcl::AccessPortButtonBar(window);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);  // the port names beside their icons
    window->addToolBar(bar);
    waitForScan(manager);

    const ConnectorPtr blacklisted = manager->enumeratedPorts().back();
    manager->addToBlacklist(idOf(blacklisted));
    auto* body = new QLabel(QStringLiteral("Scanned: KNX USB Interface and KNX IP Router 192.168.1.30, %1 blacklisted; "
                                           "user ports: two tunnels, the first open")
                                .arg(QString::fromStdString(blacklisted->getDescription())),
                            window);
    body->setMargin(12);
    window->setCentralWidget(body);
    const int open = manager->addUserPort(TestPort::make("Tunnel 192.168.1.20"));
    manager->addUserPort(TestPort::make("Tunnel 192.168.1.21"));
    manager->open(open);
    window->resize(900, 110);
    return window;
}
