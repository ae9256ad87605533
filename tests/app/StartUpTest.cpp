// The talvo program's command line, run as its own process: version, help with the three switches,
// an unknown option, and the one-line refusal without a display. The start-up's console logging,
// in this process: an SDK logger passes errors only.
#include "app/StartUp.h"

#include <Poco/Logger.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

struct ProgramRun
{
    int exitCode;
    QString out;
    QString err;
};

ProgramRun runTalvo(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TALVO_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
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
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QProcessEnvironment& environment : {offscreen, withoutDisplay()}) {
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
