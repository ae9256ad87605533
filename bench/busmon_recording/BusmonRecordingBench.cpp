// A long bus-monitor recording: N group telegrams (50 destinations) recorded through the model with
// the filter properties stored, as the page records them (about 4.5 KB a telegram in the file). Each
// operation is measured beside its anchor in the same run, and the ratio is a counter:
// - Save: the first save, straight after the recording as a user meets it, in FirstSavePairs pairs
//   with its anchor, the orders alternating, each of the two on a recording of its own of the same
//   telegrams. Before each recording the earlier one (its store file, its list and every copy of its
//   steps) is deleted and the whole system synced (not timed), so that every sample meets the disk
//   and the memory in the same state. The save waits for the store's writer to store the rows still
//   queued from the recording (queued_rows_wait_s, from the save's start to the writer's last
//   statement), then copies the store file. Its anchor is the save's own steps, each by a program of
//   the system: cp of the store file to a new name beside the list, sync --data of the copy
//   (fdatasync), mv to the list's name (rename; no list there yet, as for the save) and sync of the
//   folder (fsync). They copy the store file in the state that a save copies it in, once it is no
//   longer written: the store closed as a save closes it (the rows still queued stored, the filter
//   list written), no row queued, and for a second no statement of the writer and no change of the
//   file (first_anchor_store_wait_s, not timed; a wait past a minute fails the run). A pair's ratio,
//   with and without the wait (first_save_vs_anchor, first_save_after_wait_vs_anchor), is given only
//   where both copied the same size; the counters are the pairs' medians, and the summary gives each
//   pair and the medians with their range;
// - the next save of the unchanged recording, over the list the first one wrote, beside the same
//   steps over a copy of that list, timed right before and right after it. Before each of the three,
//   every copy of the earlier steps is deleted and the whole system synced (not timed), so that none
//   meets write-back or freeing of blocks that another left. Its ratio is against the faster of its
//   two anchors (save_vs_anchor). A save waits until its file is on the disk, and so do its steps;
// - Open: the model's open of the saved list, per telegram (open_us_per_telegram) and against one cp
//   of the file (open_vs_cp; target: growing no faster than the rows);
// - Apply: a Hide filter of one group address re-applied to the opened list (the first Apply after
//   an open, which indexes the properties it needs) against the sqlite3 program running the very
//   statements the store ran, with the store's filter functions loaded, on a copy of the same file
//   (apply_vs_sqlite3; target 2 at most), and per telegram (apply_us_per_telegram);
// - Find First: the first telegram to that address in the opened list against sqlite3 running the
//   search's statements on the saved file (find_vs_sqlite3; target 2 at most).
// The statements are taken from the store's connection as SQLite runs them (bound values written in).
// After the runs a summary gives each figure beside its anchor and, for open and Apply, the time per
// telegram against the first size's.
//
// A benchmark that ends with an error fails the run.
//
// Sizes: --telegrams=100000,1000000 runs each by hand (Release build; a recording of 1,000,000
// takes about 4.6 GB, four files of it at once). Without it, 2,000: the short pass of the test run.
#include "filter/FilterExpression.h"
#include "qcl/busmonitor/support/IntakeWaiting.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace busmon = talvo::test::busmon;
using Clock = std::chrono::steady_clock;

template <class Work>
double secondsOf(Work work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void expect(bool holds, const std::string& otherwise)
{
    if (!holds)
        throw std::runtime_error(otherwise);
}

// ---------------------------------------------------------------------------------------------
// The statements the store runs, as SQLite runs them

// Every connection of the process reports the statements it starts: those that set the connection
// up (PRAGMA ... = ...), and while an operation is traced, those of the calling thread's connection.
class StatementTrace
{
public:
    static StatementTrace& instance()
    {
        static StatementTrace trace;
        return trace;
    }

    void start()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tracing = true;
        _thread = std::this_thread::get_id();
        _connection = nullptr;
        _statements.clear();
    }
    // The settings of the traced connection, then the statements it ran.
    std::vector<std::string> stop()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tracing = false;
        std::vector<std::string> script = _settings[_connection];
        script.insert(script.end(), _statements.begin(), _statements.end());
        return script;
    }

    // When a statement other than a setting (PRAGMA ...) last started on another thread than the
    // watched one: the store's writer storing rows (a writer that starts on a file only sets its
    // connection up).
    Clock::time_point lastStatementOfAnotherThread() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastOfAnotherThread;
    }
    void setWatchedThread()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _watched = std::this_thread::get_id();
    }

private:
    StatementTrace() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::attach)); }

    static int attach(sqlite3* connection, const char**, const void*)
    {
        {
            std::lock_guard<std::mutex> lock(instance()._mutex);
            instance()._settings.erase(connection);
        }
        sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &StatementTrace::started, nullptr);
        return SQLITE_OK;
    }

    // Called for every statement of every connection, the writer's inserts included: only what is
    // kept is written out with its values.
    static int started(unsigned, void*, void* statement, void* text)
    {
        auto* prepared = static_cast<sqlite3_stmt*>(statement);
        instance().add(sqlite3_db_handle(prepared), prepared, static_cast<const char*>(text));
        return 0;
    }

    void add(sqlite3* connection, sqlite3_stmt* statement, const char* text)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (std::this_thread::get_id() != _watched && sqlite3_strnicmp(text, "PRAGMA", 6) != 0)
            _lastOfAnotherThread = Clock::now();
        if (!_tracing) {
            if (std::strncmp(text, "PRAGMA", 6) == 0 && std::strchr(text, '='))
                _settings[connection].push_back(text);
            return;
        }
        if (std::this_thread::get_id() != _thread || (_connection && connection != _connection))
            return;
        _connection = connection;
        char* expanded = sqlite3_expanded_sql(statement);
        _statements.push_back(expanded ? expanded : text);
        sqlite3_free(expanded);
    }

    mutable std::mutex _mutex;
    std::thread::id _watched;
    Clock::time_point _lastOfAnotherThread;
    bool _tracing = false;
    std::thread::id _thread;
    sqlite3* _connection = nullptr;
    std::vector<std::string> _statements;
    std::map<sqlite3*, std::vector<std::string>> _settings;
};

// ---------------------------------------------------------------------------------------------
// The anchors: programs of the system

double runSeconds(const QString& program, const QStringList& arguments, const QString& input = QString())
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double seconds = secondsOf([&] {
        process.start();
        process.waitForFinished(-1);
    });
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !errors.isEmpty())
        throw std::runtime_error(program.toStdString() + " failed: " + errors.toStdString());
    return seconds;
}

double copySeconds(const QString& from, const QString& to)
{
    const double seconds = runSeconds(QStringLiteral("cp"), {from, to});
    QFile::remove(to);
    return seconds;
}

// A save's steps by programs of the system, on files of their own in a folder: cp to a new name
// beside a list, sync --data of the copy, mv to the list's name and sync of the folder.
class SaveSteps
{
public:
    explicit SaveSteps(const QString& folder)
        : _folder(folder), _list(folder + QStringLiteral("/anchor.qtlg")), _copy(_list + QStringLiteral(".saving"))
    {
    }

    // Every copy of the earlier steps deleted, then a sync of the whole system (not timed).
    void settle() const
    {
        removeFiles();
        runSeconds(QStringLiteral("sync"), {});
    }

    // The steps copying source, on the disk as it stands: over the list there, if any.
    double seconds(const QString& source) const
    {
        return runSeconds(QStringLiteral("cp"), {source, _copy}) +
            runSeconds(QStringLiteral("sync"), {QStringLiteral("--data"), _copy}) +
            runSeconds(QStringLiteral("mv"), {QStringLiteral("-f"), QStringLiteral("-T"), _copy, _list}) +
            runSeconds(QStringLiteral("sync"), {_folder});
    }

    // The steps copying source on a settled disk, over an earlier list: a copy of the file earlier.
    double secondsOverCopy(const QString& source, const QString& earlier) const
    {
        removeFiles();
        runSeconds(QStringLiteral("cp"), {earlier, _list});
        runSeconds(QStringLiteral("sync"), {});
        return seconds(source);
    }

    // The size of the list the steps wrote.
    qint64 listBytes() const { return QFileInfo(_list).size(); }

private:
    void removeFiles() const
    {
        QFile::remove(_copy);
        QFile::remove(_list);
    }

    QString _folder;
    QString _list;
    QString _copy;
};

// sqlite3 on the file with the store's filter functions, running the statements.
double sqliteSeconds(const QString& file, const std::vector<std::string>& statements, const QString& scriptPath)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + scriptPath.toStdString());
    script.write(".load " TALVO_FILTER_FUNCTIONS " talvo_filter_functions_init\n");
    for (const std::string& statement : statements) {
        script.write(statement.data(), static_cast<qint64>(statement.size()));
        script.write(";\n");
    }
    script.close();
    return runSeconds(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file}, scriptPath);
}

// ---------------------------------------------------------------------------------------------
// The recording

constexpr int Destinations = 50;
// The Hide filter of one group address (0/0/2: one telegram in Destinations) as the destination
// filter view writes it; it also names the telegrams Find First looks for.
const std::string OneAddress = "destination in [2] and control_field_2.destination_address_type == 1";

// The model over a store that the benchmark hands it, so as to learn the name of the file it records in.
class RecordingModel : public qcl::BusMonitorModel
{
public:
    explicit RecordingModel(std::shared_ptr<qcl::RowStore> store) : BusMonitorModel(std::move(store), nullptr) {}
};

struct Recording {
    explicit Recording(int count) : Recording(count, std::make_shared<qcl::SqliteRowStore>()) {}
    Recording(int count, const std::shared_ptr<qcl::RowStore>& rowStore)
        : telegrams(count),
          model(std::make_unique<RecordingModel>(rowStore)),
          store(rowStore),
          storeFile(QString::fromStdString(rowStore->path())),
          saved(dir.filePath(QStringLiteral("recording.qtlg"))),
          steps(dir.path())
    {
        busmon::LData telegram;
        for (int n = 0; n < telegrams; ++n) {
            talvo::test::waitForIntakeRoom(*model);
            telegram.destination = static_cast<unsigned short>(1 + n % Destinations);
            telegram.source = static_cast<unsigned short>(0x1101 + n % 7);
            telegram.tpdu = {0x00, static_cast<unsigned char>(0x80 | n % 2)};
            model->addTelegram(busmon::knxPacket(telegram.cemi()), 0);
            if (n % 1000 == 999)
                QCoreApplication::processEvents();
        }
        talvo::test::waitForIntake(*model);
        QCoreApplication::processEvents();
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    int matches() const { return (telegrams + Destinations - 2) / Destinations; }

    QTemporaryDir dir;
    int telegrams;
    std::unique_ptr<qcl::BusMonitorModel> model;
    std::shared_ptr<qcl::RowStore> store;
    // The file the store records in: the one each Save copies, as saving leaves recording in it.
    QString storeFile;
    QString saved;
    SaveSteps steps;
};

// A new recording, made once the whole system is synced (not timed); the caller has deleted the
// copies of earlier steps.
std::unique_ptr<Recording> record(int telegrams)
{
    runSeconds(QStringLiteral("sync"), {});
    fmt::print(stderr, "Recording {} telegrams...\n", telegrams);
    std::unique_ptr<Recording> made;
    const double seconds = secondsOf([&] { made = std::make_unique<Recording>(telegrams); });
    fmt::print(stderr, "Recorded in {:.1f} s\n", seconds);
    return made;
}

std::unique_ptr<Recording> current;

Recording& recording(int telegrams)
{
    if (!current || current->telegrams != telegrams) {
        current.reset();  // its folder with every copy in it, and its store file
        current = record(telegrams);
    }
    return *current;
}

// A recording of its own for one sample of the first Save or of its anchor, on the disk as every other
// sample meets it: the earlier recording, with its store file, its list and every copy of its steps,
// deleted first.
Recording& freshRecording(int telegrams)
{
    current.reset();
    current = record(telegrams);
    return *current;
}

// A store file is no longer written once, for this long, the writer has started no statement and
// the file's size and time of change have stayed. A writer has at most MaxWaitingRows rows to store
// when the recording ends: a wait longer than StoreWaitLimit means that it stopped storing.
constexpr auto StoreQuiet = std::chrono::seconds(1);
constexpr auto StorePoll = std::chrono::milliseconds(50);
constexpr auto StoreWaitLimit = std::chrono::seconds(60);

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Brings the recording's store file to the state in which a Save copies it, and waits until it is
// no longer written; returns the seconds waited. Once the model has handed the store every
// telegram and the writer has gone quiet, the store is closed as a Save closes it before its copy:
// the writer stores the rows still queued (fewer than wake it) and the filter list goes into the
// file. The wait ends when no row is queued and the file is no longer written; past StoreWaitLimit
// it throws.
double secondsUntilStoreSettled(Recording& r)
{
    const Clock::time_point start = Clock::now();
    QFileInfo file(r.storeFile);
    std::pair<qint64, QDateTime> seen;
    Clock::time_point changed = start;
    bool closed = false;
    for (;;) {
        QCoreApplication::processEvents();
        file.refresh();
        const Clock::time_point now = Clock::now();
        const std::pair<qint64, QDateTime> state{file.size(), file.lastModified()};
        if (state != seen || r.model->hasPendingTelegrams()) {
            seen = state;
            changed = now;
        }
        const bool quiet = now - std::max(changed, StatementTrace::instance().lastStatementOfAnotherThread()) >= StoreQuiet;
        const std::size_t queued = r.store->pendingRowCount();
        if (quiet && !closed) {
            r.store->close();
            closed = true;
            continue;
        }
        if (quiet && queued == 0)
            return secondsSince(start);
        if (now - start > StoreWaitLimit)
            throw std::runtime_error(fmt::format(
                "the anchor's recording did not settle within {} s: {} rows still queued for the writer, its store "
                "file last changed {:.1f} s before",
                std::chrono::duration_cast<std::chrono::seconds>(StoreWaitLimit).count(), queued,
                std::chrono::duration<double>(now - changed).count()));
        std::this_thread::sleep_for(StorePoll);
    }
}

// The middle value and the range of samples.
struct Spread {
    double median = 0, least = 0, most = 0;
};

Spread spreadOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    const double median =
        samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    return {median, samples.front(), samples.back()};
}

// One pair of the first Save and its anchor, each on a fresh recording of the same telegrams, in the
// order saveFirst says. The ratio compares them only where both copied the same number of bytes.
struct FirstSavePair {
    bool saveFirst = false;
    double save = 0, queuedRowsWait = 0, anchor = 0, anchorStoreWait = 0;
    qint64 saveBytes = 0, anchorBytes = 0;

    bool compared() const { return saveBytes == anchorBytes; }
    double saveAfterWait() const { return save - queuedRowsWait; }
    double ratio() const { return save / anchor; }
    double ratioAfterWait() const { return saveAfterWait() / anchor; }
};

// The first Save's pairs: the orders alternate, and the last pair ends with a Save, whose recording
// the next Save and the other benchmarks go on with.
constexpr int FirstSavePairs = 3;

// The figures of the runs for the summary, by size.
struct Figures {
    std::vector<FirstSavePair> firstSaves;
    double save = 0, stepsBefore = 0, stepsAfter = 0, open = 0, copyOnce = 0, apply = 0, applyAnchor = 0, find = 0,
           findAnchor = 0;

    // A figure of the pairs (a field or a function of FirstSavePair) over every pair, or over the pairs
    // that compare for the ratios.
    Spread ofPairs(const std::function<double(const FirstSavePair&)>& figure, bool comparedOnly = false) const
    {
        std::vector<double> samples;
        for (const FirstSavePair& pair : firstSaves)
            if (!comparedOnly || pair.compared())
                samples.push_back(figure(pair));
        return spreadOf(samples);
    }
    long comparedPairs() const
    {
        return std::count_if(firstSaves.begin(), firstSaves.end(), [](const FirstSavePair& p) { return p.compared(); });
    }
    // The next save against the faster of its two anchors.
    double saveRatio() const { return save / std::min(stepsBefore, stepsAfter); }
};
std::map<int, Figures> figures;
// A benchmark ended with an error: the run fails.
bool runFailed = false;

// Runs the benchmark's body for its size with the figures of that size; what the body throws ends
// the benchmark with the reason and fails the run.
void measured(benchmark::State& state, const std::function<void(int, Figures&)>& body)
{
    const int telegrams = static_cast<int>(state.range(0));
    try {
        body(telegrams, figures[telegrams]);
    } catch (const std::exception& e) {
        runFailed = true;
        state.SkipWithError(e.what());
    }
}

// The benchmark's body on the recording of its size.
void onRecording(benchmark::State& state, const std::function<void(Recording&, Figures&)>& body)
{
    measured(state, [&](int telegrams, Figures& figure) { body(recording(telegrams), figure); });
}

// The seconds the work takes, and the statements the store ran for it.
double tracedSeconds(const std::function<void()>& work, std::vector<std::string>& statements)
{
    StatementTrace::instance().start();
    const double seconds = secondsOf(work);
    statements = StatementTrace::instance().stop();
    return seconds;
}

// ---------------------------------------------------------------------------------------------
// The benchmarks

// The first save comes straight after the recording and also waits for the writer to store the rows
// still queued from it (from the save's start to the writer's last statement).
void measureFirstSave(Recording& r, FirstSavePair& pair)
{
    const Clock::time_point start = Clock::now();
    pair.save = secondsOf([&] { r.model->save(r.saved.toStdString()); });
    const Clock::time_point writerDone = StatementTrace::instance().lastStatementOfAnotherThread();
    pair.queuedRowsWait = writerDone > start ? std::chrono::duration<double>(writerDone - start).count() : 0.0;
    expect(pair.saveAfterWait() > 0,
           "the writer ran until the first save's end: its wait for the queued rows is unknown");
    pair.saveBytes = QFileInfo(r.saved).size();
}

// The first save's anchor: the save's steps copying the store file of its recording once that file
// is in the state a Save copies it in and no longer written.
void measureFirstAnchor(Recording& r, FirstSavePair& pair)
{
    pair.anchorStoreWait = secondsUntilStoreSettled(r);
    pair.anchor = r.steps.seconds(r.storeFile);
    pair.anchorBytes = r.steps.listBytes();
}

double megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

// The first save in pairs with its anchor; then the next save of the last pair's recording, over the
// list its first save wrote, timed between its two anchors on a settled disk. The benchmark's time
// is the first saves' median, wait included.
void Save(benchmark::State& state)
{
    measured(state, [&](int telegrams, Figures& figure) {
        for (auto _ : state) {
            figure.firstSaves.clear();
            for (int n = 0; n < FirstSavePairs; ++n) {
                FirstSavePair pair;
                pair.saveFirst = (FirstSavePairs - n) % 2 == 0;
                for (const bool save : {pair.saveFirst, !pair.saveFirst}) {
                    fmt::print(stderr, "Pair {}, {}:\n", n + 1, save ? "the first Save" : "its anchor");
                    Recording& r = freshRecording(telegrams);
                    if (save)
                        measureFirstSave(r, pair);
                    else
                        measureFirstAnchor(r, pair);
                }
                figure.firstSaves.push_back(pair);
            }
            state.SetIterationTime(figure.ofPairs(&FirstSavePair::save).median);
            Recording& r = *current;
            r.model->setModified(true);
            figure.stepsBefore = r.steps.secondsOverCopy(r.storeFile, r.saved);
            r.steps.settle();
            figure.save = secondsOf([&] { r.model->save(r.saved.toStdString()); });
            figure.stepsAfter = r.steps.secondsOverCopy(r.storeFile, r.saved);
            r.steps.settle();  // what follows starts on a settled disk
        }
        state.counters["first_save_s"] = figure.ofPairs(&FirstSavePair::save).median;
        state.counters["queued_rows_wait_s"] = figure.ofPairs(&FirstSavePair::queuedRowsWait).median;
        state.counters["first_save_after_wait_s"] = figure.ofPairs(&FirstSavePair::saveAfterWait).median;
        state.counters["first_anchor_s"] = figure.ofPairs(&FirstSavePair::anchor).median;
        state.counters["first_anchor_store_wait_s"] = figure.ofPairs(&FirstSavePair::anchorStoreWait).median;
        state.counters["first_pairs_compared"] = static_cast<double>(figure.comparedPairs());
        if (figure.comparedPairs() > 0) {
            state.counters["first_save_vs_anchor"] = figure.ofPairs(&FirstSavePair::ratio, true).median;
            state.counters["first_save_after_wait_vs_anchor"] =
                figure.ofPairs(&FirstSavePair::ratioAfterWait, true).median;
        }
        state.counters["save_s"] = figure.save;
        state.counters["anchor_before_s"] = figure.stepsBefore;
        state.counters["anchor_after_s"] = figure.stepsAfter;
        state.counters["save_vs_anchor"] = figure.saveRatio();
    });
}

void Open(benchmark::State& state)
{
    onRecording(state, [&](Recording& r, Figures& figure) {
        for (auto _ : state) {
            figure.open = secondsOf([&] { r.model->open(r.saved.toStdString()); });
            state.SetIterationTime(figure.open);
            figure.copyOnce = copySeconds(r.saved, r.file("copy"));
        }
        expect(r.model->rowCount() == r.telegrams,
               "the opened list shows " + std::to_string(r.model->rowCount()) + " rows");
        state.counters["open_s"] = figure.open;
        state.counters["open_us_per_telegram"] = figure.open * 1e6 / r.telegrams;
        state.counters["cp_s"] = figure.copyOnce;
        state.counters["open_vs_cp"] = figure.open / figure.copyOnce;
    });
}

qcl::Filters withOneAddressHidden(const qcl::Filters& list)
{
    qcl::Filters filters = list;
    qcl::FilterPtr hide = qcl::parseFilterExpression(OneAddress);
    hide->settings().active = true;
    hide->settings().action = qcl::FilterActionHide;
    filters.add(hide);
    return filters;
}

// Apply's statements change the file: sqlite3 runs them on a copy of it.
void Apply(benchmark::State& state)
{
    onRecording(state, [&](Recording& r, Figures& figure) {
        for (auto _ : state) {
            r.model->open(r.saved.toStdString());
            const qcl::Filters filters = withOneAddressHidden(r.model->filters());
            std::vector<std::string> statements;
            figure.apply = tracedSeconds([&] { r.model->setFilters(filters); }, statements);
            state.SetIterationTime(figure.apply);
            const QString scratch = r.file("scratch.qtlg");
            QFile::remove(scratch);
            expect(QFile::copy(r.saved, scratch), "no copy of the list");
            figure.applyAnchor = sqliteSeconds(scratch, statements, r.file("apply.sql"));
            QFile::remove(scratch);
        }
        expect(r.model->rowCount() == r.telegrams - r.matches(),
               "the filter left " + std::to_string(r.model->rowCount()) + " rows");
        state.counters["apply_s"] = figure.apply;
        state.counters["sqlite3_s"] = figure.applyAnchor;
        state.counters["apply_vs_sqlite3"] = figure.apply / figure.applyAnchor;
        state.counters["apply_us_per_telegram"] = figure.apply * 1e6 / r.telegrams;
    });
}

// The search's statements change only temporary tables: sqlite3 runs them on the saved file.
void FindFirst(benchmark::State& state)
{
    onRecording(state, [&](Recording& r, Figures& figure) {
        int found = -1;
        for (auto _ : state) {
            r.model->open(r.saved.toStdString());
            std::vector<std::string> statements;
            figure.find = tracedSeconds(
                [&] { found = r.model->findFilterMatch(0, qcl::SearchFirstMatch, OneAddress).row(); }, statements);
            state.SetIterationTime(figure.find);
            figure.findAnchor = sqliteSeconds(r.saved, statements, r.file("find.sql"));
        }
        expect(found == 1, "found row " + std::to_string(found));
        state.counters["find_s"] = figure.find;
        state.counters["sqlite3_s"] = figure.findAnchor;
        state.counters["find_vs_sqlite3"] = figure.find / figure.findAnchor;
    });
}

std::string spreadText(const Spread& spread, const char* unit = "")
{
    return fmt::format("{:.2f}{} ({:.2f}-{:.2f})", spread.median, unit, spread.least, spread.most);
}

void printSaveSummary()
{
    fmt::print("\nFirst Save beside its anchor, in pairs of fresh recordings\n");
    fmt::print("{:<10} {:<16} {:>12} {:>18} {:>10} {:>16} {:>24} {:>12} {:>17}\n", "telegrams", "pair",
               "first Save s", "queued rows wait s", "anchor s", "anchor's wait s", "MB copied (Save, anchor)",
               "Save/anchor", "without the wait");
    for (const auto& [telegrams, f] : figures) {
        if (f.firstSaves.empty())
            continue;  // the benchmark failed
        for (std::size_t n = 0; n < f.firstSaves.size(); ++n) {
            const FirstSavePair& p = f.firstSaves[n];
            const auto ratio = [&](double value) {
                return p.compared() ? fmt::format("{:.2f}x", value) : std::string("not compared");
            };
            fmt::print("{:<10} {:<16} {:>12.2f} {:>18.2f} {:>10.2f} {:>16.2f} {:>24} {:>12} {:>17}\n", telegrams,
                       fmt::format("{} ({})", n + 1, p.saveFirst ? "Save first" : "anchor first"), p.save,
                       p.queuedRowsWait, p.anchor, p.anchorStoreWait,
                       fmt::format("{:.3f}, {:.3f}", megabytes(p.saveBytes), megabytes(p.anchorBytes)),
                       ratio(p.ratio()), ratio(p.ratioAfterWait()));
        }
        fmt::print("{:<10} median (range): first Save {} s, queued rows wait {} s, anchor {} s; ", telegrams,
                   spreadText(f.ofPairs(&FirstSavePair::save)), spreadText(f.ofPairs(&FirstSavePair::queuedRowsWait)),
                   spreadText(f.ofPairs(&FirstSavePair::anchor)));
        const long compared = f.comparedPairs();
        if (compared == 0)
            fmt::print("no pair compared: the Save and its anchor copied different sizes\n");
        else
            fmt::print("Save/anchor {}, without the wait {} ({})\n",
                       spreadText(f.ofPairs(&FirstSavePair::ratio, true), "x"),
                       spreadText(f.ofPairs(&FirstSavePair::ratioAfterWait, true), "x"),
                       compared == static_cast<long>(f.firstSaves.size())
                           ? std::string("every pair compared")
                           : fmt::format("{} of {} pairs compared", compared, f.firstSaves.size()));
    }
    fmt::print("\n{:<10} {}\n", "telegrams", "next Save s (anchors s before, after; ratio)");
    for (const auto& [telegrams, f] : figures)
        if (f.save > 0)
            fmt::print("{:<10} {:.2f} ({:.2f}, {:.2f}; {:.2f}x)\n", telegrams, f.save, f.stepsBefore, f.stepsAfter,
                       f.saveRatio());
    fmt::print("anchor: the Save's own steps by cp, sync --data, mv and sync of the folder; for the first Save on the "
               "store file of a recording of its own, closed as a Save closes it and no longer written (after the "
               "anchor's wait), compared where both copied the same size; for the next Save right before and right "
               "after it on a settled disk (the faster)\n");
}

void printQuerySummary()
{
    const int firstSize = figures.begin()->first;
    const Figures& first = figures.begin()->second;
    if (first.open == 0)
        return;  // only the saves ran
    fmt::print("\n{:<12} {:<32} {:<32} {:<36} {}\n", "telegrams", "Apply s (sqlite3 s, ratio)",
               "Find First s (sqlite3 s, ratio)", "Open s (cp s, us/telegram, growth)", "Apply us/telegram (growth)");
    for (const auto& [telegrams, f] : figures) {
        const int size = telegrams;
        const auto perTelegram = [size](double seconds) { return seconds * 1e6 / size; };
        const auto growth = [&](double seconds, double firstSeconds) {
            return perTelegram(seconds) / (firstSeconds * 1e6 / firstSize);
        };
        fmt::print("{:<12} {:<32} {:<32} {:<36} {}\n", size,
                   fmt::format("{:.3f} ({:.3f}, {:.2f}x)", f.apply, f.applyAnchor, f.apply / f.applyAnchor),
                   fmt::format("{:.3f} ({:.3f}, {:.2f}x)", f.find, f.findAnchor, f.find / f.findAnchor),
                   fmt::format("{:.2f} ({:.2f}, {:.2f}, {:.2f}x)", f.open, f.copyOnce, perTelegram(f.open),
                               growth(f.open, first.open)),
                   fmt::format("{:.2f} ({:.2f}x)", perTelegram(f.apply), growth(f.apply, first.apply)));
    }
    fmt::print("targets: Apply and Find First 2x sqlite3, open and Apply per telegram growing no faster than the rows "
               "(growth against the first size about 1x)\n");
}

void printSummary()
{
    if (figures.empty())
        return;
    printSaveSummary();
    printQuerySummary();
}

// --telegrams=a,b,... taken out of the arguments; 2,000 without it.
std::vector<int> takeSizes(int& argc, char** argv)
{
    std::vector<int> sizes;
    const char* const flag = "--telegrams=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        for (const QString& size : QString::fromLatin1(argv[i] + std::strlen(flag)).split(QLatin1Char(',')))
            sizes.push_back(size.toInt());
    }
    argc = kept;
    return sizes.empty() ? std::vector<int>{2000} : sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = takeSizes(argc, argv);
    QCoreApplication application(argc, argv);
    StatementTrace::instance().setWatchedThread();
    for (const int size : sizes) {
        for (auto [name, function] : {std::pair{"Save", &Save}, std::pair{"Open", &Open}, std::pair{"Apply", &Apply},
                                      std::pair{"FindFirst", &FindFirst}})
            benchmark::RegisterBenchmark(name, function)
                ->Arg(size)
                ->ArgName("telegrams")
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    printSummary();
    return runFailed ? 1 : 0;
}
