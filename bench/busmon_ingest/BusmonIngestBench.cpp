// The bus monitor's intake from end to end: generator threads hand mixed packets to the model's
// addTelegram at full speed or paced at 500 and 20 000 telegrams/s, with 0, 3 or 10 filters and
// with stored properties on or off; the GUI thread inserts, the writer stores, and the clock stops
// when the saved recording holds every telegram that the intake did not count as lost. Counters:
// telegrams/s end to end, the telegrams lost (a producer at full speed may outrun the intake thread
// or the writer), the store's own rate for as many rows of the same mix, and the median and 99th
// percentile of one addTelegram call.
// A further run keeps 20 000/s for 60 s and reports the resident memory after warm-up and at the end.
// Run the Release build by hand (offscreen):
//   QT_QPA_PLATFORM=offscreen build/bench/bench/busmon_ingest/busmon_ingest_bench
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/TelegramRow.h"

#include "filter/FilterExpression.h"
#include "support/busmon/BusmonPackets.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "busmon_ingest_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Tag filters over the keys real telegrams carry; few of them match, none drops.
qcl::Filters filterList(int count)
{
    const char* expressions[] = {
        "destination == 1234", "source in [4096, 4097, 4098]", "apdu.frame.name like A_Memory%",
        "message_code == 252", "control_field_2.hop_count < 2", "tpdu.numbered == 1 and source == 4353",
        "frame.name like Tunnel%", "destination >= 60000", "apdu.apci == 999", "level == 7",
    };
    qcl::Filters filters;
    for (int i = 0; i < count; ++i) {
        auto filter = qcl::parseFilterExpression(expressions[i]);
        filter->settings().action = qcl::FilterActionTag;
        filter->settings().color = "gold";
        filters.add(filter);
    }
    return filters;
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Run {
    int threads = 2;
    int total = 20000;
    double rate = 0;  // telegrams/s over all threads; 0 for full speed
    int filters = 0;
    bool properties = false;
};

// Durations of addTelegram calls in steps of 1 µs up to 100 ms, so that a long run keeps its
// memory flat; longer calls count in the last step.
class CallTimes {
public:
    void add(Clock::duration duration)
    {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
        ++_counts[static_cast<std::size_t>(std::min<long long>(micros, Steps - 1))];
    }
    void add(const CallTimes& other)
    {
        for (std::size_t i = 0; i < Steps; ++i)
            _counts[i] += other._counts[i];
    }
    double percentile(double p) const
    {
        long long total = 0;
        for (long long count : _counts)
            total += count;
        const auto rank = static_cast<long long>(p * static_cast<double>(total));
        long long seen = 0;
        for (std::size_t i = 0; i < Steps; ++i) {
            seen += _counts[i];
            if (seen > rank)
                return static_cast<double>(i);
        }
        return 0;
    }

private:
    static constexpr std::size_t Steps = 100000;
    std::vector<long long> _counts = std::vector<long long>(Steps);
};

struct Result {
    double seconds = 0;
    long long stored = 0;
    long long lost = 0;
    CallTimes calls;
};

Result ingest(const Run& run, qcl::BusMonitorModel& model, const std::string& path,
              const std::function<void()>& everySecond = {})
{
    model.setFilters(filterList(run.filters));
    model.enableStoreProperties(run.properties);
    std::atomic<int> running{run.threads};
    std::vector<CallTimes> calls(static_cast<std::size_t>(run.threads));
    const int each = run.total / run.threads;
    const auto start = Clock::now();
    std::vector<std::thread> producers;
    for (int t = 0; t < run.threads; ++t) {
        producers.emplace_back([&, t] {
            talvo::test::busmon::PacketMix mix(static_cast<unsigned int>(t + 1));
            auto& times = calls[static_cast<std::size_t>(t)];
            const double perThread = run.rate / run.threads;
            for (int n = 0; n < each; ++n) {
                if (run.rate > 0)
                    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(n / perThread)));
                const auto next = mix.next();
                const auto before = Clock::now();
                model.addTelegram(next.packet, next.direction);
                times.add(Clock::now() - before);
            }
            --running;
        });
    }
    // The GUI thread sleeps in its event loop as in the program: the model's insert events wake it,
    // and a timer lets it look at the producers now and then.
    QTimer wake;
    wake.start(10);
    auto tick = Clock::now();
    while (running > 0 || model.hasPendingTelegrams()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (everySecond && Clock::now() - tick >= std::chrono::seconds(1)) {
            everySecond();
            tick = Clock::now();
        }
    }
    for (auto& producer : producers)
        producer.join();
    QCoreApplication::processEvents();
    model.save(path);  // the writer stores every queued row before the file is closed
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.stored = model.rowCount();
    result.lost = model.lostTelegramCount();
    for (const auto& times : calls)
        result.calls.add(times);
    return result;
}

// The store alone writing as many rows of the same mix, with the same filter marks, numbered in
// order, properties stored or not.
double storeRate(const Run& run, int count)
{
    const qcl::Filters filters = filterList(run.filters);
    std::vector<qcl::RowPtr> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::vector<talvo::test::busmon::PacketMix> mixes;
    for (int t = 0; t < run.threads; ++t)
        mixes.emplace_back(static_cast<unsigned int>(t + 1));
    for (int number = 1; number <= count; ++number) {
        const auto next = mixes[static_cast<std::size_t>(number % run.threads)].next();
        qcl::RowPtr row = qcl::makeDeliveredRow(next.packet, next.direction);
        qcl::markTelegramRow(*row, number, filters.firstMatchSettings(row->properties));
        rows.push_back(std::move(row));
    }
    qcl::SqliteRowStore store;
    store.enableStoreProperties(run.properties);
    store.create();
    const auto start = Clock::now();
    for (auto& row : rows)
        store.addRow(std::move(row));
    store.close();
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Ingest(benchmark::State& state)
{
    ensureApplication();
    Run run;
    run.rate = static_cast<double>(state.range(0));
    run.filters = static_cast<int>(state.range(1));
    run.properties = state.range(2) != 0;
    run.total = run.rate == 500 ? 1000 : 20000;
    QTemporaryDir dir;
    for (auto _ : state) {
        qcl::BusMonitorModel model;
        const Result result = ingest(run, model, dir.filePath("ingest.qtlg").toStdString());
        state.SetIterationTime(result.seconds);
        state.counters["telegrams_per_s"] = static_cast<double>(result.stored) / result.seconds;
        state.counters["stored"] = static_cast<double>(result.stored);
        state.counters["lost"] = static_cast<double>(result.lost);
        state.counters["add_p50_us"] = result.calls.percentile(0.5);
        state.counters["add_p99_us"] = result.calls.percentile(0.99);
        if (run.rate == 0) {
            const double own = storeRate(run, static_cast<int>(result.stored));
            state.counters["store_own_per_s"] = own;
            state.counters["share_of_store"] = state.counters["telegrams_per_s"] / own;
        }
    }
}

void BM_IngestMemory(benchmark::State& state)
{
    ensureApplication();
    Run run;
    run.rate = 20000;
    run.total = static_cast<int>(state.range(0)) * 20000;
    run.filters = 3;
    QTemporaryDir dir;
    for (auto _ : state) {
        qcl::BusMonitorModel model;
        std::vector<long> samples;
        const Result result = ingest(run, model, dir.filePath("memory.qtlg").toStdString(),
                                     [&] { samples.push_back(residentKilobytes()); });
        state.SetIterationTime(result.seconds);
        state.counters["telegrams_per_s"] = static_cast<double>(result.stored) / result.seconds;
        state.counters["rss_after_10s_kb"] = samples.size() > 10 ? static_cast<double>(samples[9]) : 0;
        state.counters["rss_max_kb"] = static_cast<double>(*std::max_element(samples.begin(), samples.end()));
        state.counters["rss_end_kb"] = samples.empty() ? 0 : static_cast<double>(samples.back());
        state.counters["lost"] = static_cast<double>(result.lost);
        state.counters["add_p99_us"] = result.calls.percentile(0.99);
    }
}

}  // namespace

BENCHMARK(BM_Ingest)
    ->ArgsProduct({{0, 500, 20000}, {0, 3, 10}, {0, 1}})
    ->ArgNames({"rate", "filters", "properties"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IngestMemory)->Arg(60)->ArgName("seconds")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
