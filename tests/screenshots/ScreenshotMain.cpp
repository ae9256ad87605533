// Starts Xvfb on a display of its own choosing (-displayfd), photographs every registered widget on
// the xcb platform into the folder given as the only argument, and stops Xvfb by its pid. Exit code
// 1 when a picture is empty or of one colour, or when the X server does not start.
#include "Screenshot.h"

#include "qtsupport/LsanQtOptions.h"

#include "core/Resources.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::screenshots {

std::vector<Entry>& entries()
{
    static std::vector<Entry> all;
    return all;
}

bool add(const char* name, QWidget* (*make)())
{
    entries().push_back({name, make});
    return true;
}

}  // namespace talvo::screenshots

namespace {

// An X server of our own, stopped by its pid when this goes.
class Xvfb
{
public:
    Xvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            _display = ":" + number;
    }

    ~Xvfb()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }

    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

// An empty picture or one of a single colour shows nothing of the widget.
std::string faultOf(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return "empty picture";
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return std::string();
        }
    }
    return "one colour only";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: widget_screenshots <folder>\n";
        return 2;
    }
    const Xvfb server;
    if (server.display().empty()) {
        std::cerr << "Xvfb did not start\n";
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qcl::qInitResources();
    qcl::qInitResources2();
    qcl::qInitBusMonitorResources();
    int failures = 0;
    {
        QApplication application(argc, argv);
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        folder.mkpath(QStringLiteral("."));
        for (const auto& entry : talvo::screenshots::entries()) {
            std::unique_ptr<QWidget> widget(entry.make());
            widget->show();
            if (!QTest::qWaitForWindowExposed(widget.get())) {
                std::cerr << entry.name << ": window not shown\n";
                ++failures;
                continue;
            }
            QTest::qWait(200);  // the first frames of the window manager-less server
            const QImage picture = widget->screen()->grabWindow(widget->winId()).toImage();
            const std::string path = folder.filePath(QString::fromStdString(entry.name + ".png")).toStdString();
            picture.save(QString::fromStdString(path), "PNG");
            const std::string fault = faultOf(picture);
            if (!fault.empty()) {
                std::cerr << entry.name << ": " << fault << "\n";
                ++failures;
            } else {
                std::cout << "saved " << path << "\n";
            }
        }
        // The capture selections' port manager goes before the application object.
        qcl::MultiAccessPortManager::instance()->shutdown();
    }
    return failures == 0 ? 0 : 1;
}
