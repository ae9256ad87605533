// The telegram table over a recording of 1,000,000 telegrams (all shown, and with every tenth
// hidden by a filter): one iteration jumps to a random row and paints a 50-row viewport. Targets:
// 16 ms median, 50 ms at the 99th percentile (the counters p50_ms and p99_ms), Release build.
//
// The table during intake: a thread hands 20,000 telegrams/s to the model for 10 s, as capture ports
// do, while the shown table follows the newest rows (auto scroll on, as on the page); a 10 ms timer
// on the GUI thread records how late it fires. Target: 50 ms at most (late_max_ms; late_p50_ms and
// late_p99_ms beside it); telegrams_per_s is the rate the producer reached. Run with storing
// properties off and on (properties:1, the page's default): with properties the store's writer sets
// the pace, the model's intake thread waits for it at the queue's bound, and the telegrams that find
// the intake full are counted (lost); rows is what the table got.
//
// How large a telegram list grows: 20,000 group telegrams recorded through the model with storing
// properties off and on, saved, and the file's bytes and property rows per telegram.
#include "filter/FilterExpression.h"
#include "qcl/busmonitor/support/IntakeWaiting.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/TelegramView.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace busmon = talvo::test::busmon;

// A table of rows group telegrams; with hideTenth, destination 0/0/7 (every tenth) is hidden.
void record(qcl::TelegramView& view, int rows, bool hideTenth)
{
    qcl::BusMonitorModel& model = *view.busMonitorModel();
    if (hideTenth) {
        qcl::Filters filters = model.filters();
        qcl::FilterPtr hide = qcl::parseFilterExpression("destination == 7");
        hide->settings().active = true;
        hide->settings().action = qcl::FilterActionHide;
        filters.add(hide);
        model.setFilters(filters);
    }
    busmon::LData telegram;
    for (int row = 0; row < rows; ++row) {
        talvo::test::waitForIntakeRoom(model);
        telegram.destination = static_cast<unsigned short>(row % 10 == 0 ? 7 : 1 + row % 5);
        model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
        if (row % 1000 == 999)
            QApplication::processEvents();
    }
    talvo::test::waitForIntake(model);
    QApplication::processEvents();
    model.setFilters(model.filters());  // the writer stores what is queued
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The median and the 99th percentile of the values.
void percentiles(benchmark::State& state, std::vector<double> values, const char* p50, const char* p99)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[p50] = values[values.size() / 2];
    state.counters[p99] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

void BM_JumpAndPaint(benchmark::State& state)
{
    qcl::TelegramView view;
    view.resize(1200, 50 * 20 + 40);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.show();
    record(view, static_cast<int>(state.range(0)), state.range(1) != 0);
    const int rows = view.busMonitorModel()->rowCount();
    std::mt19937 random(7);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        view.scrollTo(view.busMonitorModel()->index(static_cast<int>(random() % rows), 3),
                      QAbstractItemView::PositionAtTop);
        view.viewport()->repaint();
        times.push_back(milliseconds(Clock::now() - start));
    }
    percentiles(state, times, "p50_ms", "p99_ms");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_JumpAndPaint)->Args({1000000, 0})->Args({1000000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_TimerDuringIntake(benchmark::State& state)
{
    const long rate = state.range(0);
    const auto duration = std::chrono::seconds(10);
    const auto interval = std::chrono::milliseconds(10);
    qcl::TelegramView view;
    view.resize(1200, 50 * 20 + 40);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.setAutoScroll(true);  // as the bus monitor page has it
    view.show();
    qcl::BusMonitorModel& model = *view.busMonitorModel();
    model.enableStoreProperties(state.range(1) != 0);
    std::vector<double> lateness;
    long sent = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            busmon::LData telegram;
            const Clock::time_point start = Clock::now();
            long count = 0;
            while (!stop) {
                // On schedule: telegram n is due at n / rate; a late producer catches up at once.
                const Clock::time_point due = start + std::chrono::nanoseconds(count * 1'000'000'000LL / rate);
                if (Clock::now() < due) {
                    std::this_thread::sleep_until(due);
                    continue;
                }
                telegram.destination = static_cast<unsigned short>(1 + count % 5);
                model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
                ++count;
            }
            sent = count;
        });
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(interval);
        Clock::time_point last = Clock::now();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            lateness.push_back(std::max(0.0, milliseconds(now - last - interval)));
            last = now;
        });
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        const Clock::time_point start = Clock::now();
        last = start;
        timer.start();
        loop.exec();
        timer.stop();
        stop = true;
        producer.join();
        state.counters["telegrams_per_s"] = static_cast<double>(sent) / (milliseconds(Clock::now() - start) / 1000);
        QApplication::processEvents();
    }
    percentiles(state, lateness, "late_p50_ms", "late_p99_ms");
    state.counters["late_max_ms"] = lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    state.counters["rows"] = model.rowCount();
    state.counters["lost"] = model.lostTelegramCount();
}
BENCHMARK(BM_TimerDuringIntake)->ArgsProduct({{20000}, {0, 1}})->ArgNames({"rate", "properties"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FileBytesPerTelegram(benchmark::State& state)
{
    constexpr int Telegrams = 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("size.qtlg"));
    double bytes = 0;
    double properties = 0;
    for (auto _ : state) {
        qcl::BusMonitorModel model;
        model.enableStoreProperties(state.range(0) != 0);
        busmon::LData telegram;
        for (int n = 0; n < Telegrams; ++n) {
            talvo::test::waitForIntakeRoom(model);
            telegram.destination = static_cast<unsigned short>(1 + n % 50);
            telegram.tpdu = {0x00, static_cast<unsigned char>(0x80 | n % 2)};
            model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
            if (n % 1000 == 999)
                QApplication::processEvents();
        }
        talvo::test::waitForIntake(model);
        QApplication::processEvents();
        model.save(path.toStdString());
        bytes = static_cast<double>(QFileInfo(path).size());
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from telegram_prop", -1, &count, nullptr);
        if (sqlite3_step(count) == SQLITE_ROW)
            properties = static_cast<double>(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
    state.counters["bytes_per_telegram"] = bytes / Telegrams;
    state.counters["property_rows_per_telegram"] = properties / Telegrams;
}
BENCHMARK(BM_FileBytesPerTelegram)->ArgName("properties")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
