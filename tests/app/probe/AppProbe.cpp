// A program for the start-up tests, run as its own process like the real one: it starts the
// program's code (runTalvo) with a hook after the window is shown, or a bare window whose event
// handlers leak, so that a test can look at exit codes and output.
//
//   app_probe switches [talvo switches...]   prints "allDevices=<0|1>" from the window's model, quits
//   app_probe fail-at-start <poco|std|unknown> [talvo switches...]   the hook throws that kind
//   app_probe slot <leak|clean>   a paint event and a timer's slot of a bare window leak a block
//                                 each, or do not
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "qtsupport/LsanQtOptions.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>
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
    std::fprintf(stderr, "app_probe: unknown mode\n");
    return 2;
}
