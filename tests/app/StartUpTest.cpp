// The talvo program's command line, run as its own process: version, help with the three switches,
// an unknown option, the one-line refusal without a display or with one that cannot be reached,
// and (through a probe of the same start-up code) a switch reaching the model and failures while
// the window is made. The start-up's console logging, in this process: an SDK logger passes errors
// only. And LeakSanitizer, in the builds that have it: a leak in a slot of ours is reported, the Qt
// platform's own allocations at exit are not.
#include "app/StartUp.h"
#include "support/LeakCheck.h"
#include "support/Xvfb.h"

#include <Poco/Logger.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <utility>

namespace {

struct ProgramRun
{
    int exitCode;
    QString out;
    QString err;
};

ProgramRun run(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(path, arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

ProgramRun runTalvo(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return run(QStringLiteral(TALVO_PROGRAM), arguments, environment);
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

ProgramRun runProbe(const QStringList& arguments)
{
    return run(QStringLiteral(TALVO_APP_PROBE), arguments, offscreen());
}

// An X display number no server listens on: no socket in /tmp/.X11-unix.
QString unusedDisplay()
{
    for (int number = 4711;; ++number)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    return environment;
}

TEST(StartUp, CommandLineWorksWithAndWithoutADisplay)
{
    for (const QProcessEnvironment& environment : {offscreen(), withoutDisplay()}) {
        const ProgramRun version = runTalvo({"--version"}, environment);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, "Talvo 2.2.1\n");

        const ProgramRun help = runTalvo({"--help"}, environment);
        EXPECT_EQ(help.exitCode, 0);
        for (const char* text : {"Talvo, Tool to config KNX device data for devices based on KNX KIVo Modules 5Ax and 5Bx.",
                                 "--all", "Enable support for all devices", "--enable-logger-view",
                                 "Enable debug Logger view", "--enable-busmonitor-view", "Enable KNX busmonitor view"})
            EXPECT_TRUE(help.out.contains(text)) << text;

        const ProgramRun unknown = runTalvo({"--all", "--no-such-switch"}, environment);
        EXPECT_EQ(unknown.exitCode, 1);
        EXPECT_TRUE(unknown.err.contains("no-such-switch")) << unknown.err.toStdString();
    }
}

TEST(StartUp, WithoutADisplayOneLineAndExitCodeOne)
{
    const ProgramRun run = runTalvo({"--all", "--enable-logger-view"}, withoutDisplay());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("DISPLAY") && run.err.contains("xvfb-run")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// Qt would abort with exit code 134 and its advice to reinstall the application.
TEST(StartUp, AnUnreachableDisplayGivesOneLineAndExitCodeOne)
{
    QProcessEnvironment environment = withoutDisplay();
    const QString display = unusedDisplay();
    environment.insert("DISPLAY", display);
    const ProgramRun run = runTalvo({}, environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("talvo: ") && run.err.contains(display) && run.err.contains("xvfb-run"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

TEST(StartUp, TheAllSwitchReachesTheModel)
{
    EXPECT_EQ(runProbe({"switches", "--enable-logger-view"}).out, "allDevices=0\n");
    const ProgramRun all = runProbe({"switches", "--enable-logger-view", "--all"});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, "allDevices=1\n");
}

TEST(StartUp, AFailureWhileTheWindowIsMadeGivesOneLineAndExitCodeOne)
{
    const std::pair<const char*, const char*> kinds[] = {
        {"poco", "talvo: start-up failed: I/O error: no room\n"},
        {"std", "talvo: start-up failed: no memory left\n"},
        {"unknown", "talvo: start-up failed: unknown exception\n"},
    };
    for (const auto& [kind, text] : kinds) {
        const ProgramRun run = runProbe({"fail-at-start", kind});
        EXPECT_EQ(run.exitCode, 1) << kind;
        // After whatever Qt said while the window was made.
        EXPECT_TRUE(run.err.endsWith(QString::fromLatin1(text))) << run.err.toStdString();
        EXPECT_EQ(run.err.count("talvo:"), 1) << run.err.toStdString();
    }
}

#ifdef TALVO_LEAK_CHECK
// The suppressions name the functions that make Qt's lasting allocations, not whole libraries: the
// platform plugin holds the event loop, so naming it would also hide every leak of a handler of
// ours that it calls (a paint event of the platform's expose, say). On both platforms the tests use.
TEST(StartUp, LeakSanitizerReportsLeaksInHandlersAndNothingOfQtsPlatform)
{
    const talvo::test::Xvfb server;
    ASSERT_FALSE(server.display().empty());
    QProcessEnvironment xcb = QProcessEnvironment::systemEnvironment();
    xcb.insert("QT_QPA_PLATFORM", "xcb");
    xcb.insert("DISPLAY", QString::fromStdString(server.display()));
    for (const QProcessEnvironment& platform : {offscreen(), xcb}) {
        SCOPED_TRACE(platform.value("QT_QPA_PLATFORM").toStdString());
        const ProgramRun clean = run(QStringLiteral(TALVO_APP_PROBE), {"slot", "clean"}, platform);
        EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
        EXPECT_FALSE(clean.err.contains("LeakSanitizer")) << clean.err.toStdString();
        const ProgramRun leak = run(QStringLiteral(TALVO_APP_PROBE), {"slot", "leak"}, platform);
        EXPECT_NE(leak.exitCode, 0);
        // A frame that names the function: "in leakInPaint" or, from clang's symbolizer,
        // "in (anonymous namespace)::leakInPaint()".
        const auto reported = [&leak](const QString& function) {
            return leak.err.contains(QRegularExpression(QStringLiteral(" in (\\(anonymous namespace\\)::)?%1\\b").arg(function)));
        };
        EXPECT_TRUE(reported("leakInPaint") && reported("leakInSlot")) << leak.err.toStdString();
    }
}
#endif

TEST(StartUp, ConsoleLoggingPassesOnlyErrorsOfAnSdkLogger)
{
    Poco::Logger& root = Poco::Logger::root();
    const int rootLevel = root.getLevel();
    const Poco::Channel::Ptr rootChannel = root.getChannel();
    std::ostringstream console;
    std::streambuf* const clog = std::clog.rdbuf(console.rdbuf());

    talvo::startConsoleLogging();
    EXPECT_EQ(root.getLevel(), Poco::Message::PRIO_ERROR);
    Poco::Logger& sdkLogger = Poco::Logger::get("vormek.access.StartUpLoggingProbe");
    sdkLogger.information("information before the user lowers the level");
    sdkLogger.warning("warning before the user lowers the level");
    sdkLogger.error("error before the user lowers the level");

    std::clog.rdbuf(clog);
    Poco::Logger::setLevel("", rootLevel);
    Poco::Logger::setChannel("", rootChannel);
    const std::string shown = console.str();
    EXPECT_EQ(shown.find("information before"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("warning before"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[vormek.access.StartUpLoggingProbe] error before the user lowers the level"),
              std::string::npos) << shown;
}

}  // namespace
