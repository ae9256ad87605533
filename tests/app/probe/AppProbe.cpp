// A program for the start-up tests, run as its own process like the real one: it starts the
// program's code (runTalvo) with a hook after the window is shown, or a bare window whose event
// handlers leak, so that a test can look at exit codes and output.
//
//   app_probe switches [talvo switches...]   prints "allDevices=<0|1>" from the window's model, quits
//   app_probe fail-at-start <poco|std|unknown> [talvo switches...]   the hook throws that kind
//   app_probe slot <leak|clean>   a paint event and a timer's slot of a bare window leak a block
//                                 each, or do not
//   app_probe close-during-open <server port> <search port> <ms> [talvo switches...]
//                                 the window's first scan searches at the search port; once it
//                                 runs, a tunnelling port to 127.0.0.1:<server port> opens in the
//                                 background (as the dock opens one), waiting an hour for each of
//                                 the server's answers, and the window is closed <ms> later;
//                                 "closing <ns> open=<state> scan=<state>" is printed right
//                                 before: the steady clock, and whether the open and the scan
//                                 were "under-way" or had "ended" by then
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "qtsupport/LsanQtOptions.h"
#include "qtsupport/TsanQtOptions.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Kept only as numbers, so that LeakSanitizer cannot find the blocks through them.
volatile std::uintptr_t lostBlocks[2] = {0, 0};

// Each runs in a handler that the event loop calls and loses its block.
__attribute__((noinline)) void leakInSlot()
{
    lostBlocks[0] = reinterpret_cast<std::uintptr_t>(new char[48]) ^ ~std::uintptr_t{0};
}

__attribute__((noinline)) void leakInPaint()
{
    lostBlocks[1] = reinterpret_cast<std::uintptr_t>(new char[48]) ^ ~std::uintptr_t{0};
}

// A window whose first paint (the platform's expose) leaks when asked to, then a timer's slot
// does, then the application quits.
class LeakingWindow : public QWidget
{
public:
    explicit LeakingWindow(bool leak) : _leak(leak) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_painted)
            return;
        _painted = true;
        if (_leak)
            leakInPaint();
        QTimer::singleShot(10, qApp, [leak = _leak] {
            if (leak)
                leakInSlot();
            QCoreApplication::quit();
        });
    }

private:
    bool _leak;
    bool _painted = false;
};

int slotProbe(int argc, char** argv, bool leak)
{
    QApplication application(argc, argv);
    LeakingWindow window(leak);
    window.resize(200, 100);
    window.show();
    return application.exec();
}

// The program's own start-up with the hook, given the arguments from argv[first] on.
int startUp(int argc, char** argv, int first, const std::function<void(talvo::MainWindow&)>& shown)
{
    std::vector<char*> arguments{argv[0]};
    for (int i = first; i < argc; ++i)
        arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    return talvo::runTalvo(count, arguments.data(), shown);
}

// The window closed while an open and the first scan are under way (see the usage above).
int closeDuringOpen(int argc, char** argv)
{
    const auto serverPort = static_cast<unsigned short>(std::atoi(argv[2]));
    const auto searchPort = static_cast<unsigned short>(std::atoi(argv[3]));
    const int delayMs = std::atoi(argv[4]);
    // Set on the GUI thread, where the manager reports the scan's end and the close runs.
    bool scanEnded = false;
    return startUp(argc, argv, 5, [serverPort, searchPort, delayMs, &scanEnded](talvo::MainWindow& window) {
        auto* manager = qcl::MultiAccessPortManager::instance();
        manager->setSearchPort(searchPort);
        auto port = std::make_shared<vormek::access::TunnelingPort>();
        port->setIpAddress("127.0.0.1");
        port->setServerPort(serverPort);
        port->setProperty(vormek::access::keys::NetworkInterface, std::string("127.0.0.1"));
        // Only the close ends this open: a server that does not answer is waited for an hour.
        constexpr unsigned int hourMs = 3600 * 1000;
        vormek::access::KnxNetIpTimings timings;
        timings.connectResponseMs = hourMs;
        port->setConnectionTimings(timings);
        port->setDescriptionResponseTimeout(hourMs);
        const int portId = manager->addUserPort(ConnectorPtr(port));
        QObject::connect(manager, &qcl::MultiAccessPortManager::scanFinished, &window,
                         [&scanEnded] { scanEnded = true; });
        const auto openAndClose = [&window, manager, portId, delayMs, &scanEnded] {
            manager->openInBackground(portId);
            QTimer::singleShot(delayMs, &window, [&window, manager, portId, &scanEnded] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                const auto state = [](bool underWay) { return underWay ? "under-way" : "ended"; };
                std::printf("closing %lld open=%s scan=%s\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                            state(manager->openingPort() == portId), state(!scanEnded));
                std::fflush(stdout);
                window.close();
            });
        };
        QObject::connect(manager, &qcl::MultiAccessPortManager::scanStarted, &window, openAndClose);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const char* kind = argc > 2 ? argv[2] : "";
    if (std::strcmp(mode, "slot") == 0)
        return slotProbe(argc, argv, std::strcmp(kind, "leak") == 0);
    if (std::strcmp(mode, "switches") == 0) {
        return startUp(argc, argv, 2, [](talvo::MainWindow& window) {
            std::printf("allDevices=%d\n", window.model().allDevices() ? 1 : 0);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    }
    if (std::strcmp(mode, "fail-at-start") == 0) {
        return startUp(argc, argv, 3, [kind](talvo::MainWindow&) {
            if (std::strcmp(kind, "poco") == 0)
                throw Poco::IOException("no room");
            if (std::strcmp(kind, "std") == 0)
                throw std::runtime_error("no memory left");
            throw 42;
        });
    }
    if (std::strcmp(mode, "close-during-open") == 0 && argc > 4)
        return closeDuringOpen(argc, argv);
    std::fprintf(stderr, "app_probe: unknown mode\n");
    return 2;
}
