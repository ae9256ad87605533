// The telegram table over a recording of 1,000,000 telegrams (all shown, and with every tenth
// hidden by a filter): one iteration jumps to a random row and paints a 50-row viewport. Targets:
// 16 ms median, 50 ms at the 99th percentile (the counters p50_ms and p99_ms), Release build.
#include "filter/FilterExpression.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/TelegramView.h"

#include <QApplication>
#include <QHeaderView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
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
        telegram.destination = static_cast<unsigned short>(row % 10 == 0 ? 7 : 1 + row % 5);
        model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
        if (row % 1000 == 999)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    model.setFilters(model.filters());  // the writer stores what is queued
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
        const auto start = std::chrono::steady_clock::now();
        view.scrollTo(view.busMonitorModel()->index(static_cast<int>(random() % rows), 3),
                      QAbstractItemView::PositionAtTop);
        view.viewport()->repaint();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["rows"] = rows;
}
BENCHMARK(BM_JumpAndPaint)->Args({1000000, 0})->Args({1000000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
