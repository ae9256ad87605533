// The talvo program for the start-up benchmark: the same start-up, which at the first expose of
// the main window prints "exposed" and closes the window, ending the program as a user's close does.
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "qtsupport/LsanQtOptions.h"

#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

class FirstExpose : public QObject
{
public:
    explicit FirstExpose(talvo::MainWindow& window) : _window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !_seen && _window.windowHandle()->isExposed()) {
            _seen = true;
            std::puts("exposed");
            std::fflush(stdout);
            _window.close();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    talvo::MainWindow& _window;
    bool _seen = false;
};

}  // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<FirstExpose> watcher;
    return talvo::runTalvo(argc, argv, [&watcher](talvo::MainWindow& window) {
        watcher = std::make_unique<FirstExpose>(window);
        window.windowHandle()->installEventFilter(watcher.get());
    });
}
