#include "app/StartUp.h"

#include "app/MainWindow.h"
#include "core/Resources.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <QApplication>
#include <QCommandLineParser>

#include <iostream>
#include <memory>

namespace talvo {

namespace {

struct Switches
{
    bool allDevices = false;
    bool loggerView = false;
    bool busmonitorView = false;
};

void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1"));
    QCoreApplication::setOrganizationName(QStringLiteral("Talvo Project"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("talvo.example.org"));
}

// Help, version and unknown options end the process here, as QCommandLineParser does.
Switches parseCommandLine(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Talvo, Tool to config KNX device data for devices based on KNX KIVo Modules 5Ax and 5Bx."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption all(QStringLiteral("all"), QCoreApplication::translate("main", "Enable support for all devices"));
    const QCommandLineOption logger(QStringLiteral("enable-logger-view"),
                                    QCoreApplication::translate("main", "Enable debug Logger view"));
    const QCommandLineOption busmonitor(QStringLiteral("enable-busmonitor-view"),
                                        QCoreApplication::translate("main", "Enable KNX busmonitor view"));
    parser.addOption(all);
    parser.addOption(logger);
    parser.addOption(busmonitor);
    parser.process(application);
    return {parser.isSet(all), parser.isSet(logger), parser.isSet(busmonitor)};
}

// A windowing platform (xcb, wayland, or Qt's choice) needs DISPLAY or WAYLAND_DISPLAY; the others
// (offscreen, vnc, ...) do not.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool windowing = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    return !windowing || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runWithDisplay(int& argc, char** argv, const std::function<void(MainWindow&)>& shown)
{
    QApplication application(argc, argv);
    setIdentity();
    const Switches switches = parseCommandLine(application);
    startConsoleLogging();
    MainWindow window(switches.allDevices, switches.loggerView, switches.busmonitorView);
    window.show();
    if (shown)
        shown(window);
    return application.exec();
}

// Without a display only the command line is handled.
int runWithoutDisplay(int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    setIdentity();
    parseCommandLine(application);
    std::cerr << "talvo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it on a desktop or under "
                 "xvfb-run\n";
    return 1;
}

}  // namespace

void startConsoleLogging()
{
    vormek::utility::startConsoleLogger("");
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
}

int runTalvo(int& argc, char** argv, const std::function<void(MainWindow&)>& shown)
{
    qcl::qInitResources();
    qcl::qInitResources2();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    if (!hasDisplay())
        return runWithoutDisplay(argc, argv);
    try {
        return runWithDisplay(argc, argv, shown);
    } catch (const Poco::Exception& e) {
        std::cerr << "talvo: start-up failed: " << e.displayText() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "talvo: start-up failed: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "talvo: start-up failed: unknown exception\n";
    }
    return 1;
}

}  // namespace talvo
