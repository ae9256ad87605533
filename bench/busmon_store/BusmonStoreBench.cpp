// The bus-monitor store's speed, each figure beside its anchor or target:
// - the writer's rate with and without stored properties against SQLite's own insert rate of the
//   same rows, through its C interface with prepared statements, into a file of the same schema and
//   settings, in the same repetition (target: 80 % with properties);
// - re-applying a Hide filter to a million stored telegrams (target: under 1 s), once the index of
//   the properties is built, and the first apply after opening the file, which builds it;
// - reading 50 positions that are neither in the window nor in the row cache (target: 1 ms);
// - opening a telegram list of 100,000 telegrams, with the cost of SQLite's integrity check, which
//   the open runs, beside its quick check, which does not hold indexes against their tables.
// Run the Release build by hand; the figures are medians of the repetitions.
#include "filter/FilterExpression.h"
#include "filter/FilterValue.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The writer: rows handed to a new store, which its close waits for until all are written.
double writerSeconds(const std::vector<qcl::RowPtr>& rows, bool storeProperties)
{
    const Clock::time_point start = Clock::now();
    qcl::SqliteRowStore store;
    store.enableStoreProperties(storeProperties);
    store.create();
    for (const auto& row : rows)
        store.addRow(row);
    store.close();
    return seconds(Clock::now() - start);
}

// The rows' values as SQLite gets them: the texts in UTF-8 and the properties as texts, made before
// the clock starts, so that the anchor is SQLite's own work alone.
struct AnchorRow {
    std::int64_t number;
    std::vector<std::string> texts;  // protocol to telegram_string, then color
    std::int64_t timestamp;
    std::vector<std::int64_t> flags;
    std::vector<std::pair<std::string, std::string>> properties;
};

std::vector<AnchorRow> anchorRows(const std::vector<qcl::RowPtr>& rows, bool storeProperties)
{
    std::vector<AnchorRow> prepared;
    for (const qcl::RowPtr& row : rows) {
        AnchorRow values{row->number, {}, row->timestamp, {row->is_bold, row->is_italic, row->is_visible, row->is_filtered}, {}};
        for (const QString* text : {&row->protocol, &row->message_code, &row->interface, &row->service,
                                    &row->source_address, &row->destination_address, &row->control, &row->priority,
                                    &row->routing_count, &row->tpci, &row->sequence_no, &row->apci, &row->al_data,
                                    &row->additional_info, &row->ll_ack, &row->direction, &row->start_item,
                                    &row->number_of_items, &row->telegram_string, &row->color})
            values.texts.push_back(text->toStdString());
        if (storeProperties) {
            std::vector<std::string> keys;
            row->properties.getKeys(keys);
            for (const std::string& key : keys)
                values.properties.emplace_back(key, qcl::filterPropertyText(row->properties.getProperty(key, Poco::Dynamic::Var())));
        }
        prepared.push_back(std::move(values));
    }
    return prepared;
}

// SQLite alone: the same rows in one transaction (its best case; the writer's batches are smaller)
// into an empty store file made by the store (the same schema), with the settings of the writer's
// connection.
double anchorSeconds(const std::vector<AnchorRow>& rows)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("anchor.qtlg")).toStdString();
    {
        qcl::SqliteRowStore store;
        store.create();
        store.saveAs(path);
        store.close();
    }
    const Clock::time_point start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    for (const char* pragma : {"PRAGMA synchronous = OFF", "PRAGMA journal_mode = MEMORY", "PRAGMA temp_store = MEMORY",
                               "PRAGMA cache_size = -8192"})
        sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    sqlite3_stmt* insertRow = nullptr;
    sqlite3_stmt* insertProperty = nullptr;
    sqlite3_prepare_v2(db, "insert into telegram_log ( id, number, protocol, message_code, interface, service, "
                           "source_address, destination_address, control, priority, routing_count, tpci, sequence_no, "
                           "apci, al_data, additional_info, ll_ack, direction, start_item, number_of_items, "
                           "telegram_string, timestamp, color, is_bold, is_italic, is_visible, is_filtered ) VALUES "
                           "( NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )",
                       -1, &insertRow, nullptr);
    sqlite3_prepare_v2(db, "insert into telegram_prop ( id, telegram_id, attr, val ) VALUES ( NULL, ?, ?, ? )", -1,
                       &insertProperty, nullptr);
    auto bindText = [](sqlite3_stmt* statement, int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0)
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        const AnchorRow& row = rows[i];
        int index = 1;
        sqlite3_bind_int64(insertRow, index++, row.number);
        for (std::size_t t = 0; t + 1 < row.texts.size(); ++t)
            bindText(insertRow, index++, row.texts[t]);
        sqlite3_bind_int64(insertRow, index++, row.timestamp);
        bindText(insertRow, index++, row.texts.back());
        for (std::int64_t flag : row.flags)
            sqlite3_bind_int64(insertRow, index++, flag);
        sqlite3_step(insertRow);
        sqlite3_reset(insertRow);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (const auto& [key, value] : row.properties) {
            sqlite3_bind_int64(insertProperty, 1, id);
            bindText(insertProperty, 2, key);
            bindText(insertProperty, 3, value);
            sqlite3_step(insertProperty);
            sqlite3_reset(insertProperty);
        }
        if (i + 1 == rows.size())
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insertRow);
    sqlite3_finalize(insertProperty);
    sqlite3_close(db);
    return seconds(Clock::now() - start);
}

// One repetition writes the rows through SQLite alone and through the writer, in turn.
void BM_WriterAgainstSqlite(benchmark::State& state)
{
    ensureApplication();
    const bool storeProperties = state.range(0) != 0;
    const auto rows = makeRows(5000, PropertiesEach);
    const auto prepared = anchorRows(rows, storeProperties);
    double anchor = 0;
    double writer = 0;
    for (auto _ : state) {
        anchor = anchorSeconds(prepared);
        writer = writerSeconds(rows, storeProperties);
        state.SetIterationTime(writer);
    }
    const auto count = static_cast<double>(rows.size());
    state.counters["sqlite_per_s"] = count / anchor;
    state.counters["writer_per_s"] = count / writer;
    state.counters["writer_vs_sqlite_pct"] = 100 * anchor / writer;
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
        path = makeLargeList(dir, 1000000);
        store->open(path);
    }
    QTemporaryDir dir;
    std::string path;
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

constexpr double ApplyTargetMs = 1000;

// The file opened anew, then a Hide filter applied: this first apply builds the index of the
// properties that later ones read.
void BM_FirstApplyAfterOpeningAMillionTelegrams(benchmark::State& state)
{
    const std::string& path = largeStore().path;
    const qcl::Filters filters = hideFilter("k0 == 3");
    auto store = std::make_shared<qcl::SqliteRowStore>();
    int visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->open(path);
        state.ResumeTiming();
        store->setFilters(filters, true);
        visible = store->rowCount();
    }
    store->close();
    if (visible != 900000)
        state.SkipWithError("wrong visible count");
    state.counters["visible"] = visible;
}

// The same Hide filter applied again: the marks it finds are already stored.
void BM_ReapplyHideOnAMillionTelegrams(benchmark::State& state)
{
    qcl::RowStore& store = *largeStore().store;
    const qcl::Filters filters = hideFilter("k0 == 3");
    store.setFilters(filters, true);  // the index of the properties is built once, beforehand
    int visible = 0;
    for (auto _ : state) {
        store.setFilters(filters, true);
        visible = store.rowCount();
    }
    if (visible != 900000)
        state.SkipWithError("wrong visible count");
    state.counters["visible"] = visible;
    state.counters["target_ms"] = ApplyTargetMs;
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
    state.counters["target_ms"] = ApplyTargetMs;
}

// 50 positions in a row, each run at another place of the list: 7919 further on, wrapping round at
// its end, so that they are neither in the row cache (emptied every 1000 rows) nor in the window.
// Every read must give a stored row with its properties. With "hidden", a Hide filter takes every
// tenth telegram out of the table, so that positions go through the list of visible rows.
void BM_ReadFiftyColdPositions(benchmark::State& state)
{
    qcl::RowStore& store = *largeStore().store;
    store.setFilters(state.range(0) != 0 ? hideFilter("k0 == 3") : qcl::Filters(), true);
    constexpr int Reads = 50;
    const int starts = store.rowCount() - Reads;
    int start = 1000;
    int missing = 0;
    for (auto _ : state) {
        for (int position = start; position < start + Reads; ++position) {
            const qcl::RowPtr row = store.row(position);
            if (!row || row->properties.isEmpty())
                ++missing;
            benchmark::DoNotOptimize(row);
        }
        start = (start + 7919) % starts;
    }
    if (starts <= 0 || missing != 0)
        state.SkipWithError(fmt::format("{} of the reads gave no stored row", missing).c_str());
    state.counters["target_us"] = 1000;
}

// The seconds one statement takes to run through on the file.
double statementSeconds(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const Clock::time_point start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
    const double taken = seconds(Clock::now() - start);
    sqlite3_close(db);
    return taken;
}

// Opening a telegram list of 100,000 telegrams (copy, schema and integrity check, mapping, filters),
// with the two checks of SQLite on their own beside it.
void BM_OpenHundredThousandTelegrams(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    const std::string path = makeLargeList(dir, 100000);
    qcl::SqliteRowStore store;
    double integrity = 0;
    double quick = 0;
    for (auto _ : state) {
        store.open(path);
        state.PauseTiming();
        integrity = statementSeconds(path, "PRAGMA integrity_check");
        quick = statementSeconds(path, "PRAGMA quick_check");
        state.ResumeTiming();
    }
    store.close();
    state.counters["integrity_check_ms"] = integrity * 1000;
    state.counters["quick_check_ms"] = quick * 1000;
}

}  // namespace

BENCHMARK(BM_WriterAgainstSqlite)->ArgName("properties")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReapplyHideOnAMillionTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyOtherHideOnAMillionTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadFiftyColdPositions)->ArgName("hidden")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstApplyAfterOpeningAMillionTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenHundredThousandTelegrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
