// Saving the recording to telegram-list files and opening them again, with the filter table, and
// what happens to recording when a file cannot be written or read.
#include "support/StoreTesting.h"

#include "filter/FilterExpression.h"

#include <Poco/Exception.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    void expectUnreadable(const std::string& path)
    {
        try {
            store().open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unable to read database " + path);
        }
    }

    QTemporaryDir dir;
    OpenStore open;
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
        // As written before idx4 and idx5 existed.
        ASSERT_TRUE(copy.exec("drop index idx4"));
        ASSERT_TRUE(copy.exec("drop index idx5"));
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

TEST_F(TelegramListFiles, FilesThatAreNoTelegramListAreRefusedAndRecordingGoesOn)
{
    addRows(store(), 1, 5);
    const std::string good = file("good.qtlg");
    store().saveAs(good);

    expectUnreadable(file("missing.qtlg"));
    expectUnreadable(dir.path().toStdString());
    const std::string garbage = file("garbage.qtlg");
    writeBytes(garbage, QByteArray("SQLite format 3\0garbage garbage garbage", 40));
    expectUnreadable(garbage);

    struct Change {
        const char* name;
        std::vector<const char*> sql;
    } changes[] = {
        {"trigger.qtlg", {"create trigger t after insert on telegram_log begin delete from filter; end"}},
        {"view.qtlg", {"create view v as select * from telegram_log"}},
        {"extra.qtlg", {"create table extra (x)"}},
        {"index.qtlg", {"create index idx6 on telegram_log(color)"}},
        {"other-index.qtlg", {"drop index idx5", "create index idx5 on telegram_prop(val)"}},
        {"missing-table.qtlg", {"drop table filter"}},
        {"other-column.qtlg", {"alter table telegram_log add column extra integer"}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string path = file(change.name);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(good), QString::fromStdString(path)));
        {
            StoreFile altered(path);
            for (const char* sql : change.sql)
                ASSERT_TRUE(altered.exec(sql));
        }
        expectUnreadable(path);
    }
    // Corrupt pages fail the quick check.
    const std::string corrupt = file("corrupt.qtlg");
    QFile source(QString::fromStdString(good));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    for (int i = 4096; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(0xA5);
    writeBytes(corrupt, bytes);
    expectUnreadable(corrupt);

    // Still recording in the file opened before.
    EXPECT_TRUE(store().isOpen());
    EXPECT_EQ(store().path(), good);
    addRows(store(), 6, 8);
    EXPECT_EQ(store().row(7)->number, 8);
    store().saveAs(good);
    StoreFile saved(good);
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 8);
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

TEST_F(TelegramListFiles, SavingOntoTheStoreFileItselfCopiesNothing)
{
    addRows(store(), 1, 3);
    const QString own = QString::fromStdString(store().path());
    const QFileInfo info(own);
    const std::string spelt = (info.absolutePath() + QStringLiteral("/../") + QDir(info.absolutePath()).dirName() +
                               QStringLiteral("/") + info.fileName())
                                  .toStdString();
    store().close();
    EXPECT_EQ(open.store->copyTo(own.toStdString(), spelt), spelt);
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

TEST_F(TelegramListFiles, RowsThatCouldNotBeStoredAreReportedByTheNextSave)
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
    try {
        store().saveAs(saved);
        ADD_FAILURE() << "no report";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Saved, but 2 telegrams could not be stored and are missing from the file");
    }
    EXPECT_EQ(store().path(), saved);
    EXPECT_NO_THROW(store().saveAs(saved));
    // Positions follow the rows that are really there.
    EXPECT_EQ(store().rowCount(), 4);
    EXPECT_EQ(store().row(2)->number, 5);
}

}  // namespace
}  // namespace qcl
