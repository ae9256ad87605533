// The bus-monitor store's speed: the writer's rate with and without stored properties against
// SQLite's own insert rate into the same schema, re-applying one Hide filter to a million stored
// telegrams, and reading 50 positions that are neither in the window nor in the row cache.
// Run the Release build by hand; the figures are medians of the repetitions.
#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "busmon_store_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

constexpr int PropertiesEach = 40;

std::vector<qcl::RowPtr> makeRows(int count, int properties)
{
    std::vector<qcl::RowPtr> rows;
    for (int number = 1; number <= count; ++number) {
        auto row = std::make_shared<qcl::Row>();
        row->number = number;
        row->protocol = QStringLiteral("knx");
        row->service = QStringLiteral("L-Data.ind");
        row->source_address = QStringLiteral(" 1. 1.  1");
        row->destination_address = QStringLiteral("1/2/3");
        row->direction = QStringLiteral("Rx");
        row->telegram_string = QStringLiteral("29 00 BC E0 11 01 0A 03 01 00 81");
        row->timestamp = number;
        for (int i = 0; i < properties; ++i)
            row->properties.setProperty(fmt::format("frame.field_{:02}", i), static_cast<unsigned int>(number + i));
        rows.push_back(row);
    }
    return rows;
}

void writerRate(benchmark::State& state, bool storeProperties)
{
    ensureApplication();
    const auto rows = makeRows(5000, storeProperties ? PropertiesEach : 0);
    for (auto _ : state) {
        qcl::SqliteRowStore store;
        store.enableStoreProperties(storeProperties);
        store.create();
        for (const auto& row : rows)
            store.addRow(row);
        store.close();  // the writer writes every queued row before it ends
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_WriterWithoutProperties(benchmark::State& state) { writerRate(state, false); }
void BM_WriterWithProperties(benchmark::State& state) { writerRate(state, true); }

// SQLite alone: the same rows and property rows, in batches of 100 per transaction, through the
// C interface with prepared statements, on a file with the store's schema and settings.
void BM_SqliteOwnInsertRate(benchmark::State& state)
{
    ensureApplication();
    const int telegrams = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("raw.qtlg")).toStdString();
        {
            qcl::SqliteRowStore store;
            store.create();
            store.saveAs(path);
            store.close();
        }
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* prop = nullptr;
        sqlite3_prepare_v2(db, "insert into telegram_log (id, number, protocol, service, source_address, destination_address, "
                               "direction, telegram_string, timestamp, color, is_bold, is_italic, is_visible, is_filtered) "
                               "values (NULL, ?, 'knx', 'L-Data.ind', ' 1. 1.  1', '1/2/3', 'Rx', "
                               "'29 00 BC E0 11 01 0A 03 01 00 81', ?, '', 0, 0, 1, 0)", -1, &row, nullptr);
        sqlite3_prepare_v2(db, "insert into telegram_prop (id, telegram_id, attr, val) values (NULL, ?, ?, ?)", -1, &prop, nullptr);
        for (int number = 1; number <= telegrams; ++number) {
            if (number % 100 == 1)
                sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            sqlite3_bind_int(row, 1, number);
            sqlite3_bind_int64(row, 2, number);
            sqlite3_step(row);
            sqlite3_reset(row);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int i = 0; i < PropertiesEach; ++i) {
                const std::string key = fmt::format("frame.field_{:02}", i);
                const std::string value = std::to_string(number + i);
                sqlite3_bind_int64(prop, 1, id);
                sqlite3_bind_text(prop, 2, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(prop, 3, value.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(prop);
                sqlite3_reset(prop);
            }
            if (number % 100 == 0)
                sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(row);
        sqlite3_finalize(prop);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * telegrams);
}

// A telegram list of count telegrams with ten properties each; "k0" is number % 10.
std::string makeLargeList(const QTemporaryDir& dir, int count)
{
    const std::string path = dir.filePath(QStringLiteral("large.qtlg")).toStdString();
    {
        qcl::SqliteRowStore store;
        store.create();
        store.saveAs(path);
        store.close();
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* prop = nullptr;
    sqlite3_prepare_v2(db, "insert into telegram_log (id, number, protocol, is_bold, is_italic, is_visible, is_filtered, "
                           "color, timestamp) values (?, ?, 'knx', 0, 0, 1, 0, '', ?)", -1, &row, nullptr);
    sqlite3_prepare_v2(db, "insert into telegram_prop (id, telegram_id, attr, val) values (NULL, ?, ?, ?)", -1, &prop, nullptr);
    for (int number = 1; number <= count; ++number) {
        sqlite3_bind_int(row, 1, number);
        sqlite3_bind_int(row, 2, number);
        sqlite3_bind_int64(row, 3, number);
        sqlite3_step(row);
        sqlite3_reset(row);
        for (int i = 0; i < 10; ++i) {
            const std::string key = fmt::format("k{}", i);
            const std::string value = std::to_string(i == 0 ? number % 10 : number + i);
            sqlite3_bind_int(prop, 1, number);
            sqlite3_bind_text(prop, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(prop, 3, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(prop);
            sqlite3_reset(prop);
        }
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(row);
    sqlite3_finalize(prop);
    sqlite3_close(db);
    return path;
}

struct LargeStore {
    LargeStore()
    {
        ensureApplication();
        store->open(makeLargeList(dir, 1000000));
    }
    QTemporaryDir dir;
    std::shared_ptr<qcl::SqliteRowStore> store = std::make_shared<qcl::SqliteRowStore>();
};

LargeStore& largeStore()
{
    static LargeStore large;
    return large;
}

qcl::Filters hideFilter(const std::string& expression)
{
    qcl::Filters filters;
    auto hide = qcl::parseFilterExpression(expression);
    hide->settings().action = qcl::FilterActionHide;
    filters.add(hide);
    return filters;
}

// The same Hide filter applied again: the marks it finds are already stored.
void BM_ReapplyHideOnAMillionTelegrams(benchmark::State& state)
{
    qcl::RowStore& store = *largeStore().store;
    const qcl::Filters filters = hideFilter("k0 == 3");
    int visible = 0;
    for (auto _ : state) {
        store.setFilters(filters, true);
        visible = store.rowCount();
    }
    if (visible != 900000)
        state.SkipWithError("wrong visible count");
    state.counters["visible"] = visible;
}

// A Hide filter that matches other telegrams each time: 100,000 rows are shown again and 100,000
// others hidden.
void BM_ApplyOtherHideOnAMillionTelegrams(benchmark::State& state)
{
    qcl::RowStore& store = *largeStore().store;
    const qcl::Filters filters[] = {hideFilter("k0 == 4"), hideFilter("k0 == 5")};
    int visible = 0;
    int round = 0;
    for (auto _ : state) {
        store.setFilters(filters[round++ % 2], true);
        visible = store.rowCount();
    }
    if (visible != 900000)
        state.SkipWithError("wrong visible count");
    state.counters["visible"] = visible;
}

void BM_ReadFiftyColdPositions(benchmark::State& state)
{
    qcl::RowStore& store = *largeStore().store;
    int start = 1000;
    for (auto _ : state) {
        for (int position = start; position < start + 50; ++position)
            benchmark::DoNotOptimize(store.row(position));
        start += 7919;  // never in the cache, never in the window
    }
}

}  // namespace

BENCHMARK(BM_WriterWithoutProperties)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriterWithProperties)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SqliteOwnInsertRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReapplyHideOnAMillionTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyOtherHideOnAMillionTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadFiftyColdPositions)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
