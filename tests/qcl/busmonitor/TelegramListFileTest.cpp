// Saving the recording to telegram-list files and opening them again, with the filter table, and
// what happens to recording when a file cannot be written or read.
#include "support/StoreTesting.h"

#include "filter/FilterExpression.h"

#include <Poco/Exception.h>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <vector>

namespace qcl {
namespace {

using talvo::test::addRows;
using talvo::test::filterOf;
using talvo::test::OpenStore;
using talvo::test::StoreFile;
using talvo::test::waitForStoredRows;

struct TelegramListFiles : ::testing::Test {
    RowStore& store() { return *open.store; }
    std::string file(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    void writeBytes(const std::string& path, const QByteArray& bytes)
    {
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // The ids of the process's threads.
    static std::string threads()
    {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .join(QLatin1Char(' '))
            .toStdString();
    }
    static QByteArray bytesOf(const std::string& path)
    {
        QFile in(QString::fromStdString(path));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path;
        return in.readAll();
    }
    void expectUnreadable(const std::string& path, const std::string& reason)
    {
        try {
            store().open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unable to read database " + path + ": " + reason);
        }
    }
    // A copy of the file changed by the groups of statements, each group on a connection of its own.
    std::string alteredCopy(const std::string& original, const char* name,
                            const std::vector<std::vector<const char*>>& changes)
    {
        const std::string path = file(name);
        EXPECT_TRUE(QFile::copy(QString::fromStdString(original), QString::fromStdString(path)));
        for (const auto& group : changes) {
            StoreFile altered(path);
            for (const char* sql : group)
                EXPECT_TRUE(altered.exec(sql)) << sql;
        }
        return path;
    }

    QTemporaryDir dir;
    OpenStore open;
};

// A connection of SQLite's own to a file, as another program has it.
class OtherProgram
{
public:
    explicit OtherProgram(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &_handle), SQLITE_OK); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    ~OtherProgram() { sqlite3_close(_handle); }
    void run(const char* sql) { EXPECT_EQ(sqlite3_exec(_handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    sqlite3* handle() { return _handle; }

private:
    sqlite3* _handle = nullptr;
};

TEST_F(TelegramListFiles, SaveAsThenMoreRowsThenSave)
{
    addRows(store(), 1, 30);
    const std::string saved = file("list.qtlg");
    store().saveAs(saved);
    EXPECT_EQ(store().path(), saved);
    addRows(store(), 31, 40);
    {
        StoreFile copy(saved);
        EXPECT_EQ(copy.number("select count(*) from telegram_log"), 30);
    }
    store().saveAs(saved);
    StoreFile copy(saved);
    EXPECT_EQ(copy.number("select count(*) from telegram_log"), 40);
    EXPECT_EQ(store().rowCount(), 40);
    EXPECT_EQ(store().row(39)->number, 40);
}

TEST_F(TelegramListFiles, AnOpenedFileBringsItsFiltersBackAndGetsIdx4OnlyInTheCopy)
{
    Filters list;
    FilterPtr hide = filterOf("parity == 1", FilterActionHide, "tomato", FontStyleBold | FontStyleItalic);
    hide->settings().name = "odd";
    hide->settings().type = FilterTypeMessageCode;
    FilterPtr inactive = filterOf("n == 3", FilterActionDrop, "yellow");
    inactive->settings().active = false;
    list.add(hide);
    list.add(inactive);
    list.add(filterOf("name like row%", FilterActionTag));
    addRows(store(), 1, 10);
    store().setFilters(list, true);
    const std::string saved = file("filters.qtlg");
    store().saveAs(saved);
    {
        StoreFile copy(saved);
        // As written before idx4 existed.
        ASSERT_TRUE(copy.exec("drop index idx4"));
        ASSERT_TRUE(copy.exec("insert into filter (active, action, font_style, user_id, name, color, expression) "
                              "values (1, 2, 0, 0, 'broken', '', 'n ==')"));
    }
    store().setFilters(Filters(), false);
    EXPECT_EQ(store().open(saved), 10);
    EXPECT_EQ(store().rowCount(), 5);
    EXPECT_EQ(store().row(0)->number, 2);

    const auto loaded = store().filters();
    ASSERT_EQ(loaded->size(), 3u);
    const FilterSettings& first = (*loaded->begin())->settings();
    EXPECT_TRUE(first.active);
    EXPECT_EQ(first.action, FilterActionHide);
    EXPECT_EQ(first.color, "tomato");
    EXPECT_EQ(first.font_style, 3);
    EXPECT_EQ(first.name, "odd");
    EXPECT_EQ(first.type, FilterTypeMessageCode);
    EXPECT_EQ(first.expression, "parity == 1");
    const FilterSettings& second = (*(loaded->begin() + 1))->settings();
    EXPECT_FALSE(second.active);
    EXPECT_EQ(second.action, FilterActionDrop);
    EXPECT_EQ(second.expression, "n == 3");

    {
        StoreFile original(saved);
        EXPECT_EQ(original.number("select count(*) from sqlite_master where name = 'idx4'"), 0);
    }
    // The working copy has it: a save of it shows.
    const std::string again = file("again.qtlg");
    store().saveAs(again);
    StoreFile copy(again);
    EXPECT_EQ(copy.number("select count(*) from sqlite_master where name = 'idx4'"), 1);
    EXPECT_EQ(copy.number("select count(*) from filter"), 3);
    // Filters re-apply on a file without the covering index.
    store().setFilters(list, true);
    EXPECT_EQ(store().rowCount(), 5);
    EXPECT_EQ(store().row(0)->number, 2);
}

// Earlier versions kept a covering index idx5 in the file: such a file opens, and what is saved from
// it holds the four indexes of the format alone.
TEST_F(TelegramListFiles, AFileWithTheFormerCoveringIndexOpensAndIsSavedWithoutIt)
{
    addRows(store(), 1, 10);
    const std::string old = alteredCopy(
        [&] {
            const std::string saved = file("plain.qtlg");
            store().saveAs(saved);
            return saved;
        }(),
        "former.qtlg", {{"CREATE INDEX idx5 ON telegram_prop(attr, val, telegram_id)"}});
    ASSERT_EQ(store().open(old), 10);
    store().setFilters(Filters({filterOf("parity == 1", FilterActionHide)}), true);
    EXPECT_EQ(store().rowCount(), 5);
    const std::string saved = file("resaved.qtlg");
    store().saveAs(saved);
    StoreFile copy(saved);
    EXPECT_EQ(copy.number("select count(*) from sqlite_master where type = 'index'"), 4);
    EXPECT_EQ(copy.number("select count(*) from sqlite_master where name = 'idx5'"), 0);
}

TEST_F(TelegramListFiles, NewRowsAfterAnOpenContinueTheNumbering)
{
    addRows(store(), 1, 50);
    const std::string saved = file("numbers.qtlg");
    store().saveAs(saved);
    store().close();
    ASSERT_EQ(store().open(saved), 50);
    EXPECT_EQ(store().lastNumber(), 50);
    addRows(store(), 51, 150);
    ASSERT_TRUE(waitForStoredRows(store(), 150));
    EXPECT_EQ(store().findFilterMatch(0, SearchLastMatch, "n == 150"), 149);
    EXPECT_EQ(store().readRow(149)->number, 150);
}

TEST_F(TelegramListFiles, FilesThatAreNoTelegramListAreRefusedWithTheReasonAndRecordingGoesOn)
{
    addRows(store(), 1, 5);
    const std::string good = file("good.qtlg");
    store().saveAs(good);
    const QByteArray goodBytes = bytesOf(good);
    const std::string notSqlite = "the file is not an SQLite database";
    const std::string foreign = "the file is not a telegram list (its tables differ)";
    const std::string damaged = "the file is damaged";

    expectUnreadable(file("missing.qtlg"), "the file does not exist");
    expectUnreadable(dir.path().toStdString(), "it is not a file");
    struct Bytes {
        const char* name;
        QByteArray bytes;
        std::string reason;
    } contents[] = {
        {"empty.qtlg", QByteArray(), notSqlite},
        {"text.qtlg", QByteArray("not a database at all, just some text that is long enough"), notSqlite},
        {"garbage.qtlg", QByteArray("SQLite format 3\0garbage garbage garbage", 40), damaged},
        // Cut by its last byte: SQLite reads the missing byte as zero, which its quick check misses.
        {"truncated.qtlg", goodBytes.chopped(1), damaged},
        {"corrupt.qtlg",
         [&] {
             QByteArray bytes = goodBytes;
             for (int i = 4096; i < bytes.size(); i += 7)
                 bytes[i] = static_cast<char>(0xA5);
             return bytes;
         }(),
         damaged},
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content.name);
        const std::string path = file(content.name);
        writeBytes(path, content.bytes);
        expectUnreadable(path, content.reason);
    }

    struct Change {
        const char* name;
        std::vector<std::vector<const char*>> sql;
        std::string reason;
    } changes[] = {
        {"trigger.qtlg", {{"create trigger t after insert on telegram_log begin delete from filter; end"}}, foreign},
        {"view.qtlg", {{"create view v as select * from telegram_log"}}, foreign},
        {"extra.qtlg", {{"create table extra (x)"}}, foreign},
        {"index.qtlg", {{"create index idx6 on telegram_log(color)"}}, foreign},
        {"other-index.qtlg", {{"create index idx5 on telegram_prop(val)"}}, foreign},
        {"missing-table.qtlg", {{"drop table filter"}}, foreign},
        {"other-column.qtlg", {{"alter table telegram_log add column extra integer"}}, foreign},
        // Rows that such a filter hid in memory would be shown and tagged by the stored list's SQL.
        {"unknown-action.qtlg",
         {{"insert into filter (active, action, font_style, user_id, name, color, expression) values (1, 3, 0, 0, "
           "'three', 'red', 'parity == 1')"}},
         "its filter table holds an action this program does not know"},
        // idx1 no longer agrees with its table (every page sound, so only a check that holds each
        // index against its table finds it): numbers changed while idx1 was declared on another
        // column, then its declaration put back.
        {"stale-index.qtlg",
         {{"PRAGMA writable_schema = ON",
           "update sqlite_master set sql = 'CREATE INDEX idx1 ON telegram_log(timestamp)' where name = 'idx1'"},
          {"update telegram_log set number = number + 1000"},
          {"PRAGMA writable_schema = ON",
           "update sqlite_master set sql = 'CREATE INDEX idx1 ON telegram_log(number)' where name = 'idx1'"}},
         damaged},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        expectUnreadable(alteredCopy(good, change.name, change.sql), change.reason);
    }

    // Still recording in the file opened before.
    EXPECT_TRUE(store().isOpen());
    EXPECT_EQ(store().path(), good);
    addRows(store(), 6, 8);
    EXPECT_EQ(store().row(7)->number, 8);
    store().saveAs(good);
    StoreFile saved(good);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 8);
}

// SQLite keeps changes beside a list until the list's file holds them: committed ones in its
// write-ahead log, those of a transaction that did not end in its rollback journal. A list is opened
// as SQLite reads it, with what is beside it; its files stay as they were; and a list whose log
// cannot be read is refused with that reason.
TEST_F(TelegramListFiles, AListIsOpenedWithItsWriteAheadLogOrRollbackJournal)
{
    QTemporaryDir temporaryFolder;
    const talvo::test::TemporaryFolderOverride temporary(temporaryFolder.path().toLocal8Bit());
    store().setFilters(Filters({filterOf("n == 1", FilterActionTag, "orange")}), false);
    addRows(store(), 1, 200);
    const std::string saved = file("saved.qtlg");
    store().saveAs(saved);
    const auto sideFile = [](const std::string& list, const char* ending) { return QString::fromStdString(list + ending); };

    // Another program's committed changes, a row more and another filter, left in the log (as a
    // program that ended without its last close leaves them).
    const std::string logged = file("logged.qtlg");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(logged)));
    {
        OtherProgram other(logged);
        other.run("PRAGMA journal_mode = WAL");
        other.run("PRAGMA wal_autocheckpoint = 0");
        ASSERT_EQ(sqlite3_db_config(other.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        other.run("insert into telegram_log (number, telegram_string, is_visible, is_filtered) values (201, 'row 201', 1, 0)");
        other.run("update filter set expression = 'n == 2', color = 'tomato'");
    }
    ASSERT_TRUE(QFile::exists(sideFile(logged, "-wal")));

    // A transaction that did not end, some of its pages already in the file: the file as a program
    // killed in it leaves it, with its journal.
    const std::string interrupted = file("interrupted.qtlg");
    {
        OtherProgram other(saved);
        other.run("PRAGMA cache_size = 2");
        other.run("BEGIN");
        other.run("update telegram_prop set val = val || ' changed by a transaction that never ended'");
        other.run("delete from telegram_log where number > 100");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(interrupted)));
        ASSERT_TRUE(QFile::copy(sideFile(saved, "-journal"), sideFile(interrupted, "-journal")));
        other.run("ROLLBACK");
    }
    ASSERT_FALSE(bytesOf(interrupted) == bytesOf(saved)) << "no page of the transaction reached the file";

    const struct {
        const std::string* list;
        const char* ending;
        int rows;
        const char* filter;
    } cases[] = {{&logged, "-wal", 201, "n == 2"}, {&interrupted, "-journal", 200, "n == 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.list);
        const QByteArray listBytes = bytesOf(*c.list);
        const QByteArray sideBytes = bytesOf(sideFile(*c.list, c.ending).toStdString());
        ASSERT_EQ(store().open(*c.list), c.rows);
        EXPECT_EQ(store().row(c.rows - 1)->number, c.rows);
        const auto filters = store().filters();
        ASSERT_EQ(filters->size(), 1u);
        EXPECT_EQ((*filters->begin())->settings().expression, c.filter);
        EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "name like %changed%"), -1);
        EXPECT_TRUE(bytesOf(*c.list) == listBytes) << "the list was written";
        EXPECT_TRUE(bytesOf(sideFile(*c.list, c.ending).toStdString()) == sideBytes) << "the side file was written";
        // A Save, which copies the store file alone, keeps what came from beside the list.
        const std::string resaved = file("resaved.qtlg");
        store().saveAs(resaved);
        StoreFile copy(resaved);
        EXPECT_EQ(copy.number("select count(*) from telegram_log"), c.rows);
    }

    const std::string unreadable = file("unreadable.qtlg");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(unreadable)));
    ASSERT_TRUE(QDir().mkdir(sideFile(unreadable, "-wal")));
    expectUnreadable(unreadable, "its write-ahead log " + unreadable + "-wal cannot be read: Is a directory");

    // Nothing of the side files is left beside the private copies, used or given up.
    const QStringList left = QDir(temporaryFolder.path())
                                 .entryList({QStringLiteral("*-wal"), QStringLiteral("*-journal"), QStringLiteral("*-shm")},
                                            QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // The store leaves the folder before it goes.
    store().create();
}

// A Save that was ended before it renamed its copy (the program killed) leaves the copy beside the
// target; the next Save to that target removes it, and only what such a Save leaves: every other
// file beside it stays, whatever its name.
TEST_F(TelegramListFiles, ASaveRemovesTheCopyAnEndedSaveToTheSameTargetLeftAndNothingElse)
{
    addRows(store(), 1, 3);
    const std::string target = file("list.qtlg");
    store().saveAs(target);
    const auto make = [&](const char* name, mode_t mode) {
        const std::string path = file(name);
        writeBytes(path, QByteArray("a recording: ") + name);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    const std::string leftover = make("list.qtlg.saving-Ab12Cd", 0600);
    const char* const kept[] = {
        "list.qtlg.saving-Ab12C", "list.qtlg.saving-Ab12Cde", "list.qtlg.saving-Ab_2Cd", "list.qtlg.backup",
        "other.qtlg.saving-Ab12Cd",
    };
    for (const char* name : kept)
        make(name, 0600);
    make("list.qtlg.saving-Shared", 0644);  // not made by a Save
    ASSERT_EQ(::link(make("list.qtlg.saving-Linked", 0600).c_str(), file("second-name").c_str()), 0);
    ASSERT_EQ(::symlink(make("precious", 0600).c_str(), file("list.qtlg.saving-Symlnk").c_str()), 0);
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(file("list.qtlg.saving-Folder"))));
    // The copy of a Save under way in another program, which holds it locked.
    const int busy = ::open(make("list.qtlg.saving-Busy00", 0600).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    before.removeOne(QFileInfo(QString::fromStdString(leftover)).fileName());

    addRows(store(), 4, 5);
    store().saveAs(target);
    ::close(busy);

    EXPECT_FALSE(QFile::exists(QString::fromStdString(leftover)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString(),
              before.join(' ').toStdString());
    for (const QString& name : before) {
        const QFileInfo info(dir.filePath(name));
        if (info.isFile() && name != QLatin1String("list.qtlg") && name != QLatin1String("second-name") &&
            !info.isSymLink())
            EXPECT_EQ(bytesOf(info.filePath().toStdString()).toStdString(), "a recording: " + name.toStdString());
    }
    EXPECT_EQ(bytesOf(file("precious")).toStdString(), "a recording: precious");
    StoreFile saved(target);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 5);
}

// A refused file never touches the recording under way: its writer is not stopped to write what is
// queued, its store file is not written, the newest rows stay in memory, and the rows recorded
// before and after all reach the next save, each once, in order.
TEST_F(TelegramListFiles, ARefusedFileLeavesTheRecordingUndisturbed)
{
    const std::string good = file("good.qtlg");
    {
        OpenStore other;
        addRows(*other.store, 1, 3);
        other.store->saveAs(good);
    }
    const std::string text = file("text.qtlg");
    writeBytes(text, QByteArray("not a database at all, just some text that is long enough"));
    const std::string refused[] = {file("missing.qtlg"), text, alteredCopy(good, "foreign.qtlg", {{"create table x (y)"}}),
                                   [&] {
                                       const std::string path = file("truncated.qtlg");
                                       writeBytes(path, bytesOf(good).chopped(1));
                                       return path;
                                   }()};

    addRows(store(), 1, 10);  // fewer than a batch: queued for the writer
    const std::string path = store().path();
    const QByteArray stored = bytesOf(path);
    const RowPtr shown = store().row(4);
    const std::string running = threads();
    for (const std::string& refusedFile : refused) {
        SCOPED_TRACE(refusedFile);
        EXPECT_THROW(store().open(refusedFile), Poco::Exception);
        EXPECT_EQ(threads(), running);
        EXPECT_EQ(store().path(), path);
        EXPECT_EQ(store().pendingRowCount(), 10u);
        EXPECT_TRUE(bytesOf(path) == stored) << "the store file was written";
        EXPECT_EQ(store().row(4).get(), shown.get()) << "the newest rows were dropped from memory";
    }

    addRows(store(), 11, 20);
    const std::string saved = file("after.qtlg");
    store().saveAs(saved);
    StoreFile copy(saved);
    std::vector<int> numbers;
    for (const auto& row : copy.rows("select number from telegram_log order by id"))
        numbers.push_back(row[0].toInt());
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
}

// The writer goes from file to file: a save or an open neither ends a thread nor starts one, and the
// writer stores the rows recorded next in the file opened.
TEST_F(TelegramListFiles, TheWriterGoesOnInTheFileOpened)
{
    addRows(store(), 1, 5);
    const std::string saved = file("writer.qtlg");
    const std::string running = threads();
    store().saveAs(saved);
    EXPECT_EQ(threads(), running);
    ASSERT_EQ(store().open(saved), 5);
    EXPECT_EQ(threads(), running);
    addRows(store(), 6, 150);
    ASSERT_TRUE(waitForStoredRows(store(), 105));  // a batch of the writer
    EXPECT_EQ(threads(), running);
    store().saveAs(saved);
    StoreFile copy(saved);
    EXPECT_EQ(copy.number("select count(*) from telegram_log"), 150);
    EXPECT_EQ(copy.number("select count(distinct number) from telegram_log where number between 1 and 150"), 150);
}

TEST_F(TelegramListFiles, AFailedSaveKeepsRecordingAndLeavesAnOldFileWhole)
{
    addRows(store(), 1, 5);
    const std::string old = file("old.qtlg");
    store().saveAs(old);
    addRows(store(), 6, 10);
    EXPECT_THROW(store().saveAs(file("missing/new.qtlg")), Poco::Exception);
    EXPECT_THROW(store().saveAs(dir.path().toStdString()), Poco::Exception);
    {
        StoreFile unchanged(old);
        EXPECT_EQ(unchanged.number("select count(*) from telegram_log"), 5);
    }
    EXPECT_TRUE(store().isOpen());
    EXPECT_EQ(store().path(), old);
    EXPECT_EQ(store().row(9)->number, 10);
    addRows(store(), 11, 12);
    store().saveAs(old);
    StoreFile saved(old);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 12);
}

// An or-chain of n == 1 to n == 998, longer than SQLite takes.
std::string tooLongChain()
{
    std::string expression = "n == 1";
    for (int leaf = 2; leaf <= 998; ++leaf)
        expression += " or n == " + std::to_string(leaf);
    return expression;
}

const std::string TooDeep = "Expression tree is too large (maximum depth 1000)";

// Save checks the live filter list before anything is written: a list that the saved file could not
// be opened with, for a filter whose action this program does not know (set through the
// interface) or that the store cannot run, is refused with the reason. Such a save used to write
// the file over an earlier one and then refuse it. The earlier file stays as it was, no new file
// appears, and the recording goes on undisturbed, its queued rows still queued.
TEST_F(TelegramListFiles, ASaveRefusesAFilterListThatTheFileCouldNotBeOpenedWith)
{
    addRows(store(), 1, 5);
    const std::string old = file("old.qtlg");
    store().saveAs(old);
    const QByteArray oldBytes = bytesOf(old);
    addRows(store(), 6, 8);  // fewer than a batch: queued for the writer
    FilterPtr unknown = filterOf("n == 1", 3);
    unknown->settings().name = "three";
    FilterPtr deep = filterOf(tooLongChain(), FilterActionTag);
    deep->settings().name = "deep";
    const struct {
        FilterPtr filter;
        std::string reason;
    } cases[] = {
        {unknown, "its filter \"three\" has an action this program does not know"},
        {deep, "its filter \"deep\" cannot be applied: The recording cannot be filtered with it: " + TooDeep},
    };
    const std::string fresh = file("new.qtlg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter->settings().name);
        store().setFilters(Filters({filterOf("parity == 1", FilterActionHide), c.filter}), false);
        for (const std::string& target : {old, fresh}) {
            try {
                store().saveAs(target);
                ADD_FAILURE() << "saved to " << target;
            } catch (const Poco::Exception& e) {
                EXPECT_EQ(e.message(), "Unable to save the recording to " + target + ": " + c.reason);
            }
        }
        EXPECT_TRUE(bytesOf(old) == oldBytes) << "the earlier file was written";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
        EXPECT_TRUE(store().isOpen());
        EXPECT_EQ(store().path(), old);
        EXPECT_EQ(store().pendingRowCount(), 3u);
    }
    store().setFilters(Filters({filterOf("parity == 1", FilterActionHide)}), false);
    store().saveAs(old);
    StoreFile saved(old);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 8);
}

// A file's filter list is re-applied to its rows as to those recorded on, and searched with: a
// file that holds a filter the store cannot run (an or-chain longer than SQLite takes, as earlier
// versions saved it) is refused with the reason, where it opened and its next re-apply took the
// marks that the filter had given the file's rows. An inactive one is refused too: the search
// runs a filter of the list whatever its active flag.
TEST_F(TelegramListFiles, AFileWithAFilterTheStoreCannotRunIsRefused)
{
    addRows(store(), 1, 10);
    store().setFilters(Filters({filterOf("n <= 5", FilterActionTag, "orange")}), true);
    const std::string good = file("good.qtlg");
    store().saveAs(good);
    const std::string filtered = "The recording cannot be filtered with it: ";
    const std::string searched = "The recording cannot be searched with it: ";
    const struct {
        const char* name;
        int active;
        std::string reason;
    } cases[] = {{"active.qtlg", 1, filtered + TooDeep}, {"inactive.qtlg", 0, searched + TooDeep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(good), QString::fromStdString(path)));
        {
            StoreFile altered(path);
            ASSERT_TRUE(altered.exec(QStringLiteral("update filter set name = 'deep', active = %1, expression = '%2'")
                                         .arg(c.active)
                                         .arg(QString::fromStdString(tooLongChain()))));
        }
        expectUnreadable(path, "its filter \"deep\" cannot be applied: " + c.reason);
        EXPECT_TRUE(store().isOpen());
        EXPECT_EQ(store().path(), good);
    }
}

// The file is neither rewritten nor replaced: it keeps its inode, its time and its content.
TEST_F(TelegramListFiles, SavingOntoTheStoreFileItselfCopiesNothing)
{
    addRows(store(), 1, 3);
    const QString own = QString::fromStdString(store().path());
    const QFileInfo info(own);
    const std::string spelt = (info.absolutePath() + QStringLiteral("/../") + QDir(info.absolutePath()).dirName() +
                               QStringLiteral("/") + info.fileName())
                                  .toStdString();
    store().close();
    struct stat before {};
    ASSERT_EQ(::stat(own.toLocal8Bit().constData(), &before), 0);
    EXPECT_EQ(open.store->copyTo(own.toStdString(), spelt), spelt);
    struct stat after {};
    ASSERT_EQ(::stat(own.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    StoreFile file(own.toStdString());
    EXPECT_EQ(file.number("select count(*) from telegram_log"), 3);
    store().create();
}

TEST_F(TelegramListFiles, SavingOverAFileReplacesIt)
{
    const std::string target = file("replace.qtlg");
    writeBytes(target, QByteArray(100000, 'x'));
    addRows(store(), 1, 2);
    store().saveAs(target);
    StoreFile saved(target);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 2);
}

// A recording holds what went over the bus, keys included: under the usual umask every file of it,
// the store's temporary files, the checked copy of an opened list and the saved lists (new, or
// replacing a file that others could read), is its owner's alone.
TEST_F(TelegramListFiles, EveryFileOfARecordingIsItsOwnersAlone)
{
    QTemporaryDir temporaryFolder;
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", temporaryFolder.path().toLocal8Bit());
    const mode_t previousMask = ::umask(022);
    const auto modeOf = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    };

    store().create();
    addRows(store(), 1, 3);
    const std::string fresh = file("fresh.qtlg");
    store().saveAs(fresh);
    const std::string shared = file("shared.qtlg");
    writeBytes(shared, QByteArray("x"));
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    addRows(store(), 4, 5);
    store().saveAs(shared);
    store().open(fresh);

    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(modeOf(shared), 0600u);
    const QStringList temporaries = QDir(temporaryFolder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(temporaries.isEmpty());
    for (const QString& name : temporaries)
        EXPECT_EQ(modeOf(temporaryFolder.filePath(name).toStdString()), 0600u) << name.toStdString();

    ::umask(previousMask);
    if (hadTemporary)
        qputenv("TMPDIR", previousTemporary);
    else
        qunsetenv("TMPDIR");
    // The store leaves the folder before it goes.
    store().create();
}

TEST_F(TelegramListFiles, RowsThatCouldNotBeStoredAreCountedByTheNextSave)
{
    {
        StoreFile sabotage(store().path());
        ASSERT_TRUE(sabotage.exec("create trigger refuse before insert on telegram_log when new.number in (3, 4) "
                                  "begin select raise(abort, 'refused'); end"));
    }
    addRows(store(), 1, 6);
    store().setFilters(Filters(), true);
    EXPECT_EQ(store().storedRowCount(), 4);
    {
        StoreFile repair(store().path());
        ASSERT_TRUE(repair.exec("drop trigger refuse"));
        EXPECT_EQ(repair.number("select count(*) from telegram_prop where telegram_id not in (select id from telegram_log)"), 0);
    }
    const std::string saved = file("lossy.qtlg");
    EXPECT_EQ(store().saveAs(saved), 2u);
    EXPECT_EQ(store().path(), saved);
    EXPECT_EQ(store().saveAs(saved), 0u);
    // Positions follow the rows that are really there.
    EXPECT_EQ(store().rowCount(), 4);
    EXPECT_EQ(store().row(2)->number, 5);
}

}  // namespace
}  // namespace qcl
