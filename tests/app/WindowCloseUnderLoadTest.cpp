// The program ends with its window's close, also on a busy machine: the program's own start-up code
// (the probe's close-during-open, a process of its own) has its window closed while a port opens
// to a server that answers nothing and the first scan waits for a server found by the search that
// answers nothing more, and the process must be gone within a second of the close, while every
// core is kept busy.
//
// What is bounded is what the program waits for, not how fast a loaded machine runs it: the
// sanitizers' own work in this build (a stack walk at every allocation, which the Qt test programs
// ask for, the leak scan at exit, ThreadSanitizer's pause at exit) is left out of the probe's run;
// the program's own work at the close takes some tens of milliseconds here, so the bound leaves
// room for a machine many times slower, and a wait for any of the interface's time-outs (half a
// second and more each) exceeds it.
#include "support/knxnetip/UndescribedServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using talvo::test::knxnetip::UndescribedServer;

constexpr auto ExitWithin = std::chrono::seconds(1);

// Keeps every core busy while it lives (a minute at most).
class CpuLoad
{
public:
    CpuLoad()
    {
        const auto until = Clock::now() + std::chrono::minutes(1);
        for (unsigned int i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            _spinners.emplace_back([this, until] {
                while (!_stop.load(std::memory_order_relaxed) && Clock::now() < until) {
                }
            });
    }
    ~CpuLoad()
    {
        _stop = true;
        for (std::thread& spinner : _spinners)
            spinner.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _spinners;
};

QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto append = [&environment](const QString& name, const QString& option) {
        const QString present = environment.value(name);
        environment.insert(name, present.isEmpty() ? option : present + ":" + option);
    };
    append("ASAN_OPTIONS", "detect_leaks=0");
    append("LSAN_OPTIONS", "fast_unwind_on_malloc=1");
    append("TSAN_OPTIONS", "atexit_sleep_ms=0");
    return environment;
}

class WindowCloseUnderLoad : public ::testing::TestWithParam<int>
{
};

// Closed 1.5 s and 4 s into the open (the server's description read, then the tunnel's connect).
TEST_P(WindowCloseUnderLoad, TheProcessEndsWithinASecondOfTheClose)
{
    UndescribedServer server;
    QProcess probe;
    probe.setProcessEnvironment(probeEnvironment());
    probe.start(QStringLiteral(TALVO_APP_PROBE),
                {"close-during-open", QString::number(server.udpPort()), QString::number(server.searchPort()),
                 QString::number(GetParam())});
    ASSERT_TRUE(probe.waitForStarted());
    Clock::time_point exited;
    {
        CpuLoad load;
        ASSERT_TRUE(probe.waitForFinished(60000));
        exited = Clock::now();
    }
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    ASSERT_TRUE(out.startsWith("closing ")) << out.toStdString();
    const Clock::time_point closing{std::chrono::nanoseconds(out.section(' ', 1, 1).trimmed().toLongLong())};
    // The scan found the server (whose description it then waits for 12 s).
    EXPECT_FALSE(server.server().received(0x0201).empty());
    const auto closeToExit = std::chrono::duration_cast<std::chrono::milliseconds>(exited - closing);
    RecordProperty("close_to_exit_ms", static_cast<int>(closeToExit.count()));
    EXPECT_LT(closeToExit, ExitWithin) << closeToExit.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(IntoTheOpen, WindowCloseUnderLoad, ::testing::Values(1500, 4000));

}  // namespace
