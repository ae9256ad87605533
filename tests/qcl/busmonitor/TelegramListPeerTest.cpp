// sqlite3 reads what the store writes: its temporary file after a close and every saved file have
// the documented schema (the seven statements alone, also after filters were applied), pass the
// integrity check and hold the rows, properties and filters. And the store opens a list that sqlite3
// left with its write-ahead log or rollback journal as sqlite3 reads it.
#include "support/StoreTesting.h"

#include "filter/Filter.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QStringList>
#include <fmt/format.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qcl {
namespace {

using talvo::test::filterOf;
using talvo::test::numberedRow;

// Runs the sqlite3 shell in batch mode without a header and with '|' between columns, so each
// result row comes back as one line such as "1|Rx|row 1". A nonzero exit records a failure naming
// the command but still returns the output. The path sits in single quotes and the command in
// double quotes, so the commands here use only single quotes inside.
std::string sqlite3(const std::string& path, const std::string& command)
{
    const auto result = talvo::test::runCommand("sqlite3 -batch -noheader -separator '|' '" + path + "' \"" + command + "\"");
    EXPECT_EQ(result.exitCode, 0) << command;
    return result.output;
}

// The statements sqlite3's .schema is expected to print, in this order and one per line; they are
// compared ignoring letter case only, so each column, type, key and index has to match.
const char* const Schema[] = {
    "create table telegram_log (id integer primary key, number integer, protocol varchar(32), message_code varchar(32), "
    "interface varchar(32), service varchar(32), source_address varchar(32), destination_address varchar(32), control "
    "varchar(32), priority varchar(32), routing_count varchar(32), tpci varchar(32), sequence_no varchar(32), apci "
    "varchar(32), al_data varchar(32), additional_info varchar(32), ll_ack varchar(32), direction varchar(32), "
    "start_item integer, number_of_items integer, telegram_string varchar(32), timestamp integer, color varchar(32), "
    "is_bold integer, is_italic integer, is_visible integer, is_filtered integer);",
    "create table telegram_prop (id integer primary key, telegram_id integer, attr varchar(64), val varchar(128), "
    "FOREIGN KEY(telegram_id) REFERENCES telegram_log(id) ON DELETE CASCADE);",
    "create table filter (id integer primary key, active integer, action integer, font_style integer, user_id integer, "
    "name varchar(32), color varchar(32), expression varchar(32));",
    "CREATE INDEX idx1 ON telegram_log(number);",
    "CREATE INDEX idx2 ON telegram_log(is_filtered);",
    "CREATE INDEX idx3 ON telegram_prop(attr);",
    "CREATE INDEX idx4 ON telegram_prop(telegram_id);",
};

// Checks a list written with rows numbered 1..rows by the add lambda below and with the two
// filters of the first test; both the temporary file and the saved files go through it.
void expectTelegramList(const std::string& path, int rows)
{
    SCOPED_TRACE(path);
    // Splitting on newlines only works because sqlite3 prints each of these statements on a single
    // line; a wrapped statement would change the count.
    const QStringList schema = QString::fromStdString(sqlite3(path, ".schema")).split('\n', Qt::SkipEmptyParts);
    // The assert leaves the helper when the count differs, before Schema[i] could be read past its
    // end.
    ASSERT_EQ(schema.size(), static_cast<int>(std::size(Schema)));
    for (int i = 0; i < schema.size(); ++i)
        EXPECT_EQ(schema[i].compare(QLatin1String(Schema[i]), Qt::CaseInsensitive), 0) << schema[i].toStdString();
    // integrity_check prints the single line "ok" when it finds no problem.
    EXPECT_EQ(sqlite3(path, "PRAGMA integrity_check"), "ok\n");
    // With rows = 120 the expected text is "120|1|120", so a dropped or duplicated number shows up
    // in the count or the bounds.
    EXPECT_EQ(sqlite3(path, "select count(*), min(number), max(number) from telegram_log"),
              fmt::format("{}|1|{}\n", rows, rows));
    // Row 1's start_item "5" is stored as integer 5, row 3's "x" stays text, and row 2's null
    // QString comes back as empty text, as does number_of_items "" on every row. Only row 1 has
    // tomato, bold and is_filtered 1, from the first filter "n == 1". The second filter is
    // inactive, so is_visible stays 1.
    EXPECT_EQ(sqlite3(path, "select number, direction, telegram_string, typeof(start_item), start_item, "
                            "typeof(number_of_items), timestamp, color, is_bold, is_visible, is_filtered "
                            "from telegram_log where number <= 3 order by id"),
              "1|Rx|row 1|integer|5|text|1000|tomato|1|1|1\n"
              "2|Tx|row 2|text||text|2000||0|1|0\n"
              "3|Rx|row 3|text|x|text|3000||0|1|0\n");
    // Row 2's properties sorted by name: "flag" and "bytes" are set by add, the bytes 0x01 0xAB as
    // "01 AB" and true as "true"; n, name and parity come from numberedRow.
    EXPECT_EQ(sqlite3(path, "select attr, val from telegram_prop where telegram_id = "
                            "(select id from telegram_log where number = 2) order by attr"),
              "bytes|01 AB\nflag|true\nn|2\nname|row2\nparity|0\n");
    // Every setting the test gives the filters has to reach its column; the second filter's empty
    // colour stays empty and its type shows up as user_id 3.
    EXPECT_EQ(sqlite3(path, "select active, action, font_style, user_id, name, color, expression from filter order by id"),
              "1|2|1|0|first|tomato|n == 1\n0|1|0|3|second||name like row%\n");
}

TEST(TelegramListPeerTest, Sqlite3ReadsTheStoreFileAndEverySavedFile)
{
    // Without the sqlite3 program there is no outside reader, so the test is skipped instead of
    // failing.
    if (!talvo::test::hasProgram("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    QTemporaryDir dir;
    talvo::test::OpenStore open;
    RowStore& store = *open.store;
    FilterPtr first = filterOf("n == 1", FilterActionTag, "tomato", FontStyleBold);
    first->settings().name = "first";
    // The second filter is inactive and renamed and typed, so the filter table's columns hold
    // values other than the defaults.
    FilterPtr second = filterOf("name like row%", FilterActionHide);
    second->settings().active = false;
    second->settings().name = "second";
    second->settings().type = FilterTypeDestination;
    const Filters list({first, second});
    store.setFilters(list, false);

    // The lambda's first parameter hides the filter named first. Odd numbers get Rx and even ones
    // Tx; start_item is "5" on row 1, "x" on row 3 and null elsewhere, so the three storage cases
    // checked above appear in rows 1 to 3.
    auto add = [&](int first, int last) {
        for (int number = first; number <= last; ++number) {
            RowPtr row = numberedRow(number);
            row->direction = number % 2 ? QStringLiteral("Rx") : QStringLiteral("Tx");
            row->start_item = number == 1 ? QStringLiteral("5") : number == 3 ? QStringLiteral("x") : QString();
            row->number_of_items = QStringLiteral("");
            row->properties.setProperty("flag", true);
            row->properties.setProperty("bytes", std::vector<unsigned char>{0x01, 0xAB});
            store.addRow(row);
        }
    };
    add(1, 120);
    // The same filter list is set again, now with true, after the rows are in and before the file
    // is read.
    store.setFilters(list, true);

    const std::string temporary = store.path();
    // The temporary file is checked only after close.
    store.close();
    expectTelegramList(temporary, 120);

    // create starts a new list, so the filters and rows (1..40 this time) are set again before
    // saving.
    store.create();
    store.setFilters(list, false);
    add(1, 40);
    store.setFilters(list, true);
    const std::string saved = dir.filePath("peer.qtlg").toStdString();
    store.saveAs(saved);
    expectTelegramList(saved, 40);
    // The second saveAs goes over the same file, which must then hold 45 rows.
    add(41, 45);
    store.saveAs(saved);
    expectTelegramList(saved, 45);
}

// sqlite3 makes the files as a program stopped at the end of its script leaves them: the script
// copies the list and its side file while sqlite3 still has the list open.
TEST(TelegramListPeerTest, TheStoreOpensAListWithItsLogOrJournalAsSqlite3ReadsIt)
{
    if (!talvo::test::hasProgram("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    QTemporaryDir dir;
    const auto path = [&](const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); };
    talvo::test::OpenStore open;
    RowStore& store = *open.store;
    // One active filter, "n == 1" in orange; both cases start from this saved list of 200 rows.
    store.setFilters(Filters({filterOf("n == 1", FilterActionTag, "orange")}), false);
    talvo::test::addRows(store, 1, 200);
    const std::string saved = path("saved.qtlg");
    store.saveAs(saved);

    // In the WAL case, wal_autocheckpoint = 0 keeps the committed insert of 201 and the filter
    // change in the -wal file, so a reader sees 201|201|n == 2. In the journal case, a cache of
    // two pages makes sqlite3 spill changed pages into the database file inside the uncommitted
    // transaction, with the old pages kept in -journal, so a reader rolls back to 200|200|n == 1.
    const struct {
        const char* name;
        const char* ending;
        const char* script;
        const char* seen;  // rows, the last number, the filter
    } cases[] = {
        {"logged.qtlg", "-wal",
         "PRAGMA journal_mode = WAL;\nPRAGMA wal_autocheckpoint = 0;\n"
         "insert into telegram_log (number, is_visible, is_filtered) values (201, 1, 0);\n"
         "update filter set expression = 'n == 2';\n",
         "201|201|n == 2\n"},
        {"interrupted.qtlg", "-journal",
         "PRAGMA cache_size = 2;\nBEGIN;\nupdate telegram_prop set val = val || ' never committed';\n"
         "delete from telegram_log where number > 100;\nupdate filter set expression = 'n == 3';\n",
         "200|200|n == 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = path(std::string("source-") + c.name);
        const std::string list = path(c.name);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(source)));
        QFile script(QString::fromStdString(path("script.sql")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // sqlite3 holds source open, so the copy to list carries the side file as it stands
        // mid-session; what sqlite3 does to source when it exits leaves list alone.
        script.write(fmt::format("{}.shell cp '{}' '{}' && cp '{}{}' '{}{}'\n", c.script, source, list, source,
                                 c.ending, list, c.ending)
                         .c_str());
        script.close();
        // -bail makes sqlite3 stop and exit nonzero at the first failing statement, so a broken
        // script fails the assert instead of giving a half-made case.
        const auto made = talvo::test::runCommand(
            fmt::format("sqlite3 -batch -bail '{}' < '{}'", source, script.fileName().toStdString()));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // Without the side file, the case would only test a plain list.
        ASSERT_TRUE(QFile::exists(QString::fromStdString(list + c.ending)));

        // sqlite3 reads a copy of the two: it would bring the list itself to its committed state.
        const std::string read = path(std::string("read-") + c.name);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(list), QString::fromStdString(read)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(list + c.ending), QString::fromStdString(read + c.ending)));
        EXPECT_EQ(sqlite3(read, "select count(*), max(number), (select expression from filter) from telegram_log"),
                  c.seen);
        // No stored value keeps the uncommitted suffix: the journal case's update is rolled back,
        // and the WAL case never touched telegram_prop.
        EXPECT_EQ(sqlite3(read, "select count(*) from telegram_prop where val like '%never%'"), "0\n");

        store.open(list);
        const int rows = store.rowCount();
        // The same triple as sqlite3's query, built from the store: row count, number of the last
        // row, and the expression of the first filter.
        EXPECT_EQ(fmt::format("{}|{}|{}\n", rows, store.row(rows - 1)->number,
                              (*store.filters()->begin())->settings().expression),
                  c.seen);
        // The rolled-back update had appended " never committed" to each property value, including
        // name, so -1 (no match from row 0 on) shows that the store applied the rollback too.
        EXPECT_EQ(store.findFilterMatch(0, SearchFirstMatch, "name like %never%"), -1);
    }
}

}  // namespace
}  // namespace qcl
