// A long bus-monitor recording: N group telegrams (50 destinations) recorded through the model with
// the filter properties stored, as the page records them (about 4.5 KB a telegram in the file). Each
// operation is measured beside its anchor in the same run, and the ratio is a counter:
// - Save: the first save after recording, which also waits for the store's writer to store the rows
//   still queued (queued_rows_wait_s, from the save's start to the writer's last statement) and is
//   measured without that wait (first_save_after_wait_s); then the next save of the unchanged
//   recording, over the list the first one wrote. The anchor of each is the save's own steps on the
//   file it copies (the store file), each by a program of the system, timed right before and right
//   after it: cp to a new name beside a list, sync --data of the copy (fdatasync), mv over an earlier
//   list there (rename) and sync of the folder (fsync). The earlier list is as long as the one the
//   save replaces (a copy of the first save's list for the next save, whose rename gives up its
//   blocks; empty for the first save, which writes a new name). Before each timed step, the saves
//   included, every copy of the earlier steps is deleted and the whole system synced (not timed), so
//   that no step meets write-back or freeing of blocks that another left. A save waits until its
//   file is on the disk, and so do its steps. Each save's ratio is against the faster of its two
//   anchors (first_save_after_wait_vs_anchor, save_vs_anchor);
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
// Sizes: --telegrams=100000,1000000 runs each by hand (Release build; a recording of 1,000,000
// takes about 4.5 GB, four files of it at once). Without it, 2,000: the short pass of the test run.
#include "filter/FilterExpression.h"
#include "qcl/busmonitor/support/IntakeWaiting.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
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
// beside a list, sync --data of the copy, mv over the earlier list and sync of the folder.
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

    // The steps on a settled disk, copying source over an earlier list: a copy of the file earlier,
    // or an empty file where there is none.
    double seconds(const QString& source, const QString& earlier) const
    {
        removeFiles();
        if (earlier.isEmpty())
            expect(QFile(_list).open(QIODevice::WriteOnly), "no earlier list");
        else
            runSeconds(QStringLiteral("cp"), {earlier, _list});
        runSeconds(QStringLiteral("sync"), {});
        return runSeconds(QStringLiteral("cp"), {source, _copy}) +
            runSeconds(QStringLiteral("sync"), {QStringLiteral("--data"), _copy}) +
            runSeconds(QStringLiteral("mv"), {QStringLiteral("-f"), QStringLiteral("-T"), _copy, _list}) +
            runSeconds(QStringLiteral("sync"), {_folder});
    }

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
    Recording(int count, const std::shared_ptr<qcl::RowStore>& store)
        : telegrams(count),
          model(std::make_unique<RecordingModel>(store)),
          storeFile(QString::fromStdString(store->path())),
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
    // The file the store records in: the one each Save copies, as saving leaves recording in it.
    QString storeFile;
    QString saved;
    SaveSteps steps;
};

std::unique_ptr<Recording> current;

Recording& recording(int telegrams)
{
    if (!current || current->telegrams != telegrams) {
        current.reset();
        std::fprintf(stderr, "Recording %d telegrams...\n", telegrams);
        const double seconds = secondsOf([&] { current = std::make_unique<Recording>(telegrams); });
        std::fprintf(stderr, "Recorded in %.1f s\n", seconds);
    }
    return *current;
}

// The figures of the runs for the summary, by size.
struct Figures {
    double firstSave = 0, queuedRowsWait = 0, firstStepsBefore = 0, firstStepsAfter = 0, save = 0, stepsBefore = 0,
           stepsAfter = 0, open = 0, copyOnce = 0, apply = 0, applyAnchor = 0, find = 0, findAnchor = 0;
    long long fileBytes = 0;

    double firstSaveAfterWait() const { return firstSave - queuedRowsWait; }
    // Each save against the faster of its two anchors.
    double firstSaveRatio() const { return firstSaveAfterWait() / std::min(firstStepsBefore, firstStepsAfter); }
    double saveRatio() const { return save / std::min(stepsBefore, stepsAfter); }
};
std::map<int, Figures> figures;

// Runs the benchmark's body on the recording of its size with the figures of that size; what the
// body throws ends the benchmark with the reason.
void onRecording(benchmark::State& state, const std::function<void(Recording&, Figures&)>& body)
{
    const int telegrams = static_cast<int>(state.range(0));
    try {
        body(recording(telegrams), figures[telegrams]);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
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

// The first save of the recording also waits for the writer to store the rows still queued from the
// recording; the next one saves a recording that the writer has stored, over the list the first one
// wrote. Each save is timed between its two anchors on a settled disk. The benchmark's time is the
// first save, wait included.
void Save(benchmark::State& state)
{
    onRecording(state, [&](Recording& r, Figures& figure) {
        for (auto _ : state) {
            figure.firstStepsBefore = r.steps.seconds(r.storeFile, QString());
            r.steps.settle();
            const Clock::time_point start = Clock::now();
            figure.firstSave = secondsOf([&] { r.model->save(r.saved.toStdString()); });
            const Clock::time_point writerDone = StatementTrace::instance().lastStatementOfAnotherThread();
            figure.queuedRowsWait =
                writerDone > start ? std::chrono::duration<double>(writerDone - start).count() : 0.0;
            state.SetIterationTime(figure.firstSave);
            figure.firstStepsAfter = r.steps.seconds(r.storeFile, QString());
            r.model->setModified(true);
            figure.stepsBefore = r.steps.seconds(r.storeFile, r.saved);
            r.steps.settle();
            figure.save = secondsOf([&] { r.model->save(r.saved.toStdString()); });
            figure.stepsAfter = r.steps.seconds(r.storeFile, r.saved);
            r.steps.settle();
        }
        const double afterWait = figure.firstSaveAfterWait();
        expect(afterWait > 0, "the writer ran until the first save's end: its wait for the queued rows is unknown");
        figure.fileBytes = QFileInfo(r.saved).size();
        state.counters["first_save_s"] = figure.firstSave;
        state.counters["queued_rows_wait_s"] = figure.queuedRowsWait;
        state.counters["first_save_after_wait_s"] = afterWait;
        state.counters["first_anchor_before_s"] = figure.firstStepsBefore;
        state.counters["first_anchor_after_s"] = figure.firstStepsAfter;
        state.counters["first_save_after_wait_vs_anchor"] = figure.firstSaveRatio();
        state.counters["save_s"] = figure.save;
        state.counters["anchor_before_s"] = figure.stepsBefore;
        state.counters["anchor_after_s"] = figure.stepsAfter;
        state.counters["save_vs_anchor"] = figure.saveRatio();
        state.counters["file_MB"] = static_cast<double>(figure.fileBytes) / 1e6;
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

void printSummary()
{
    if (figures.empty())
        return;
    const int firstSize = figures.begin()->first;
    const Figures& first = figures.begin()->second;
    std::printf("\n%-12s %-52s %-40s %-32s %-32s %-36s %s\n", "telegrams",
                "first Save s (queued rows wait s; rest: anchors s, ratio)",
                "next Save s (anchors s, ratio)", "Apply s (sqlite3 s, ratio)", "Find First s (sqlite3 s, ratio)",
                "Open s (cp s, us/telegram, growth)", "Apply us/telegram (growth)");
    for (const auto& [telegrams, f] : figures) {
        const int size = telegrams;
        const auto perTelegram = [size](double seconds) { return seconds * 1e6 / size; };
        const auto growth = [&](double seconds, double firstSeconds) {
            return perTelegram(seconds) / (firstSeconds * 1e6 / firstSize);
        };
        char firstSave[96], save[96], apply[64], find[64], open[64], applyGrowth[64];
        std::snprintf(firstSave, sizeof firstSave, "%.2f (%.2f; %.2f: %.2f before, %.2f after, %.2fx)", f.firstSave,
                      f.queuedRowsWait, f.firstSaveAfterWait(), f.firstStepsBefore, f.firstStepsAfter,
                      f.firstSaveRatio());
        std::snprintf(save, sizeof save, "%.2f (%.2f before, %.2f after, %.2fx)", f.save, f.stepsBefore, f.stepsAfter,
                      f.saveRatio());
        std::snprintf(apply, sizeof apply, "%.3f (%.3f, %.2fx)", f.apply, f.applyAnchor, f.apply / f.applyAnchor);
        std::snprintf(find, sizeof find, "%.3f (%.3f, %.2fx)", f.find, f.findAnchor, f.find / f.findAnchor);
        std::snprintf(open, sizeof open, "%.2f (%.2f, %.2f, %.2fx)", f.open, f.copyOnce, perTelegram(f.open),
                      growth(f.open, first.open));
        std::snprintf(applyGrowth, sizeof applyGrowth, "%.2f (%.2fx)", perTelegram(f.apply),
                      growth(f.apply, first.apply));
        std::printf("%-12d %-52s %-40s %-32s %-32s %-36s %s\n", size, firstSave, save, apply, find, open, applyGrowth);
    }
    std::printf("targets: Apply and Find First 2x sqlite3, open and Apply per telegram growing no faster than the "
                "rows (growth against the first size about 1x); each Save (the first without its wait for the "
                "queued rows) against the faster of its own steps by cp, sync --data, mv and sync of the folder "
                "right before and right after it, each on a settled disk\n");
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
    return 0;
}
