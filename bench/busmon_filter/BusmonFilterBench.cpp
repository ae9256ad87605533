// A filter with a long in-list ("n in [0, 1, ...]") in the bus-monitor store, each figure beside its
// anchor, SQLite alone preparing, binding and running the statement of the telegrams that the filter
// matches (the text and values made before the clock starts) on a property table of the same rows,
// measured in the same repetition:
// - the store's check of the filter, which prepares each statement that the store makes from it
//   (the re-apply's and the search's, for both tables they may read): four statements;
// - re-applying it to the stored telegrams (one statement);
// - the search for its first match, the parse of its expression included (one statement).
// 1,000 telegrams are stored, each with the properties n and name; the list is 10,000 to 249,994
// values long (the most that one statement of the re-apply binds), and 250,000, which SQLite refuses
// to prepare: the check and the anchor then measure the time to the refusal. Run the Release build
// by hand; the figures are medians of the repetitions, the ratios ours / anchor.
#include "filter/FilterExpression.h"
#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/FilterSql.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/StoreFilterFunctions.h"

#include <Poco/Exception.h>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "qcl_busmon_filter_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

constexpr int Telegrams = 1000;

std::string inList(int values)
{
    std::string expression = "n in [";
    for (int value = 0; value < values; ++value)
        expression += (value == 0 ? "" : ", ") + std::to_string(value);
    return expression + "]";
}

std::string nameOf(int number)
{
    return "row" + std::to_string(number);
}

// SQLite alone, on the same property rows in memory: prepare the statement, bind its values and
// run it to its end. Negative when SQLite refused it.
double anchorSeconds(const qcl::SqlCondition& statement)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    qcl::addFilterFunctions(db);
    sqlite3_exec(db, "create table telegram_prop (id integer primary key, telegram_id integer, attr, val)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into telegram_prop (telegram_id, attr, val) values (?, ?, ?)", -1, &insert, nullptr);
    for (int number = 1; number <= Telegrams; ++number) {
        for (const auto& [key, value] : {std::pair{"n", std::to_string(number)}, std::pair{"name", nameOf(number)}}) {
            sqlite3_bind_int(insert, 1, number);
            sqlite3_bind_text(insert, 2, key, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    const std::string text = statement.text.toStdString();
    const std::string key = statement.values.front().toString().toStdString();

    const Clock::time_point start = Clock::now();
    sqlite3_stmt* prepared = nullptr;
    bool ran = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &prepared, nullptr) == SQLITE_OK;
    if (ran) {
        sqlite3_bind_text(prepared, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        for (int index = 1; index < statement.values.size(); ++index)
            sqlite3_bind_int(prepared, index + 1, statement.values[index].toInt());
        while (sqlite3_step(prepared) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(prepared);
    const double elapsed = seconds(Clock::now() - start);
    sqlite3_close(db);
    return ran ? elapsed : -elapsed;
}

// A store of the telegrams, with the index of the key n made by a first re-apply.
void fill(qcl::SqliteRowStore& store)
{
    store.create();
    for (int number = 1; number <= Telegrams; ++number) {
        auto row = std::make_shared<qcl::Row>();
        row->number = number;
        row->properties.setProperty("n", number);
        row->properties.setProperty("name", nameOf(number));
        store.addRow(row);
    }
    qcl::Filters first;
    first.add(qcl::parseFilterExpression("n == 1"));
    store.setFilters(first, true);
}

// One repetition: SQLite alone, then the store's check, re-apply and search, with the same filter.
void BM_InListAgainstSqlite(benchmark::State& state)
{
    ensureApplication();
    const std::string expression = inList(static_cast<int>(state.range(0)));
    const qcl::FilterPtr filter = qcl::parseFilterExpression(expression);
    filter->settings().action = qcl::FilterActionHide;
    qcl::Filters list;
    list.add(filter);
    const qcl::SqlCondition statement = qcl::filterSubquery(*filter);
    qcl::SqliteRowStore store;
    fill(store);
    double anchor = 0;
    double check = 0;
    double apply = 0;
    double search = 0;
    bool refused = false;
    for (auto _ : state) {
        anchor = anchorSeconds(statement);
        Clock::time_point start = Clock::now();
        try {
            store.checkFilter(*filter);
        } catch (const Poco::Exception&) {
            refused = true;
        }
        check = seconds(Clock::now() - start);
        state.SetIterationTime(check);
        if (refused || anchor < 0)
            continue;
        start = Clock::now();
        store.setFilters(list, true);
        apply = seconds(Clock::now() - start);
        start = Clock::now();
        benchmark::DoNotOptimize(store.findFilterMatch(0, qcl::SearchFirstMatch, expression));
        search = seconds(Clock::now() - start);
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["anchor_ms"] = (anchor < 0 ? -anchor : anchor) * 1000;
    state.counters["check_ratio"] = check / (anchor < 0 ? -anchor : anchor);
    if (!refused && anchor >= 0) {
        state.counters["apply_ms"] = apply * 1000;
        state.counters["apply_ratio"] = apply / anchor;
        state.counters["search_ms"] = search * 1000;
        state.counters["search_ratio"] = search / anchor;
    }
    store.close();
}

}  // namespace

BENCHMARK(BM_InListAgainstSqlite)->ArgName("values")->Arg(10000)->Arg(20000)->Arg(80000)->Arg(249994)->Arg(250000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
