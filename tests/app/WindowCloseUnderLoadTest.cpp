// The program ends with its window's close, also on a busy machine: the program's own start-up code
// (the probe's close-during-open, a process of its own) has its window closed while a port opens
// to a server that answers nothing and the first scan collects the answers of a server that keeps
// answering its search, while every core is kept busy.
//
// Neither task under way ever ends on its own: the port waits an hour for each of the
// server's answers, and the search's collection, which ends only after a quiet time, hears the
// server again every 200 ms. The test makes sure that both were under way at the close: the
// program reports the open and the scan still running as it closes the window, and the server
// never hears the extended search that follows the collection (given up, the search asks for
// none). So the process ending at all shows that the close gave both up instead of waiting for
// them, whatever else the machine runs at the time; how long the close took is recorded, not
// bounded.
#include "support/knxnetip/UndescribedServer.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using talvo::test::knxnetip::UndescribedServer;

// Far beyond any close, far short of the hour the open would wait.
constexpr int FinishWithinMs = 5 * 60 * 1000;
constexpr unsigned short SearchRequestExtended = 0x020B;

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

// Sends the server's search response again every 200 ms to the endpoint that each search heard
// by the server named, until it goes: the search's collection never goes quiet.
class SearchKeptAnswered
{
public:
    explicit SearchKeptAnswered(UndescribedServer& server)
        : _thread([this, &server] {
              Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress(UndescribedServer::SearchInterface, 0));
              const auto& response = server.searchResponse();
              while (!_stop.load()) {
                  for (const Poco::Net::SocketAddress& searcher : searchersOf(server))
                      socket.sendTo(response.data(), static_cast<int>(response.size()), searcher);
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          })
    {
    }
    ~SearchKeptAnswered()
    {
        _stop = true;
        _thread.join();
    }
    SearchKeptAnswered(const SearchKeptAnswered&) = delete;
    SearchKeptAnswered& operator=(const SearchKeptAnswered&) = delete;

private:
    // The discovery endpoints (the HPAI after the 6-byte header) of the SEARCH_REQUESTs heard.
    static std::set<Poco::Net::SocketAddress> searchersOf(UndescribedServer& server)
    {
        std::set<Poco::Net::SocketAddress> searchers;
        for (const auto& search : server.server().received(0x0201)) {
            const auto& b = search.bytes;
            const auto port = static_cast<Poco::UInt16>(b.size() >= 14 ? (b[12] << 8) | b[13] : 0);
            if (port != 0)
                searchers.emplace(fmt::format("{}.{}.{}.{}", b[8], b[9], b[10], b[11]), port);
        }
        return searchers;
    }

    std::atomic<bool> _stop{false};
    std::thread _thread;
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

// Closed 1.5 s and 4 s into the open and the scan.
TEST_P(WindowCloseUnderLoad, TheCloseDoesNotWaitForTheWorkUnderWay)
{
    UndescribedServer server;
    SearchKeptAnswered keptAnswered(server);
    QProcess probe;
    probe.setProcessEnvironment(probeEnvironment());
    probe.start(QStringLiteral(TALVO_APP_PROBE),
                {"close-during-open", QString::number(server.udpPort()), QString::number(server.searchPort()),
                 QString::number(GetParam())});
    ASSERT_TRUE(probe.waitForStarted());
    Clock::time_point exited;
    {
        CpuLoad load;
        ASSERT_TRUE(probe.waitForFinished(FinishWithinMs)) << "the close waited for the work under way";
        exited = Clock::now();
    }
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    ASSERT_TRUE(out.startsWith("closing ")) << out.toStdString();
    // Both were under way: the search had found the server and the open had asked it, and neither
    // had ended at the close; the search was still collecting, since it never went on to ask the
    // server it found for its extended description.
    EXPECT_FALSE(server.server().received(0x0201).empty());
    EXPECT_FALSE(server.server().received(0x0203).empty());
    const QString closing = out.section('\n', 0, 0);
    EXPECT_EQ(closing.section(' ', 2, 2).toStdString(), "open=under-way");
    EXPECT_EQ(closing.section(' ', 3, 3).toStdString(), "scan=under-way");
    EXPECT_TRUE(server.server().received(SearchRequestExtended).empty()) << "the search had stopped collecting";
    const Clock::time_point closed{std::chrono::nanoseconds(closing.section(' ', 1, 1).toLongLong())};
    RecordProperty("close_to_exit_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(exited - closed).count()));
}

INSTANTIATE_TEST_SUITE_P(IntoTheOpen, WindowCloseUnderLoad, ::testing::Values(1500, 4000));

}  // namespace
