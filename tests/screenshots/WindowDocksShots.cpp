// The program's main window on the 1280x800 screen with every dock shown (Access Port
// Configuration, Logger, Busmonitor) and the items of a simulated 5A0 module read into its table:
// the Write column stays in view. Its settings go to a folder of its own and the port manager
// scans nothing; the module is read through its own port, not one of the manager's (another
// picture shuts the manager down), and the window is enabled as with an open port.
#include "Screenshot.h"

#include "app/MainWindow.h"
#include "core/KnxAddressSmallWidget.h"
#include "support/device/KivoModule.h"
#include "support/device/ModuleBus.h"
#include "support/device/ModuleServiceTest.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// The module the table's rows come from, on a bus of its own; it goes with the window.
class ReadModule : public QObject
{
public:
    explicit ReadModule(QObject* window)
        : QObject(window), module(talvo::test::Target), kivo(module, talvo::test::KivoProfile::Module5A0)
    {
        bus.attach(module);
    }

    talvo::test::SimulatedModule module;
    talvo::test::KivoModule kivo;
    talvo::test::ModuleBus bus;
};

}  // namespace

TALVO_SCREENSHOT(main_window_all_docks_1280x800)
{
    auto* manager = qcl::MultiAccessPortManager::instance();
    for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
        manager->disablePortType(type);
    auto* window = new talvo::MainWindow(false, true, true);
    auto* source = new ReadModule(window);
    window->findChild<qcl::IndividualAddressSmallWidget*>(QStringLiteral("editIndividualAddress"))
        ->setAddress(talvo::test::Target);
    window->model().readConfiguration(source->bus.port());
    window->on_individualAddress_changed(talvo::test::Target);  // the same address: shows the name read
    window->enableMainWidget();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->size() == QSize(1280, 800)) {
            window->createWinId();
            window->windowHandle()->setScreen(screen);
            window->setGeometry(screen->availableGeometry());
        }
    }
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        dock->show();
    QApplication::processEvents();
    return window;
}
