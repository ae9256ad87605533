// Starts Xvfb on a display of its own choosing (-displayfd) with a large and a 1280x800 screen,
// photographs every registered widget on the xcb platform into the folder given as the only
// argument, and stops Xvfb by its pid. The windows keep their settings in a folder of the run's own,
// so no picture depends on what an earlier or a parallel run saved. Exit code 1 when a picture is empty or of one colour, or when
// the X server does not start.
#include "Screenshot.h"

#include "qtsupport/LsanQtOptions.h"

#include "core/Resources.h"
#include "support/Xvfb.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>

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
    // The second screen is a small laptop's, for the pictures of windows that must fit one.
    const talvo::test::Xvfb server({"1920x1080x24", "1280x800x24"});
    if (!server.useForQt())
        return 1;
    qcl::qInitResources();
    qcl::qInitResources2();
    qcl::qInitBusMonitorResources();
    int failures = 0;
    {
        QApplication application(argc, argv);
        const QTemporaryDir settings;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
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
