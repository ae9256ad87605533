#include "app/StartUp.h"

#include "app/MainWindow.h"
#include "core/Resources.h"
#include "utility/LoggerFormatter.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Watches Qt's messages while the application object is made. A fatal one means the windowing
// platform could not start (a display that cannot be reached, say), and Qt would abort with its
// advice to reinstall: the program says so in one line instead and ends with exit code 1. The
// other messages are held and passed on once the application stands.
class PlatformStart
{
public:
    PlatformStart() { previous = qInstallMessageHandler(&PlatformStart::hold); }

    ~PlatformStart()
    {
        qInstallMessageHandler(previous);
        std::lock_guard<std::mutex> guard(lock);
        for (const Held& message : held) {
            const QMessageLogContext context(
                message.file.c_str(), message.line, message.function.c_str(), message.category.c_str());
            qt_message_output(message.type, context, message.text);
        }
        held.clear();
    }

    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

private:
    struct Held
    {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString text;
    };

    // Qt's threads may speak too while the application object is made.
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (type != QtFatalMsg) {
            held.push_back({type, context.file ? context.file : "", context.line,
                context.function ? context.function : "", context.category ? context.category : "", text});
            return;
        }
        // The first thing Qt said is the cause (the fatal message is only its advice).
        const QString cause = (held.empty() ? text : held.front().text).section(QLatin1Char('\n'), 0, 0);
        std::fprintf(stderr, "talvo: the display \"%s\" cannot be used (%s): run it on a desktop or under xvfb-run\n",
            qgetenv("DISPLAY").constData(), cause.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }

    static inline QtMessageHandler previous = nullptr;
    static inline std::mutex lock;
    static inline std::vector<Held> held;
};

int runWithDisplay(int& argc, char** argv, const std::function<void(MainWindow&)>& shown)
{
    auto platformStart = std::make_unique<PlatformStart>();
    QApplication application(argc, argv);
    platformStart.reset();
    setIdentity();
    const Switches switches = parseCommandLine(application);
    startConsoleLogging();
    // The ports go down with the window, also when it ends in an exception (closing the window
    // has shut them down already otherwise).
    struct ShutDownPorts
    {
        ~ShutDownPorts() { qcl::MultiAccessPortManager::instance()->shutdown(); }
    } shutDownPorts;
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
