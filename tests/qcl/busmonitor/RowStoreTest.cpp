// The row store on SQLite: batches of the writer, the window, the row cache, clearing, and reading
// rows and properties back in both position mappings.
#include "support/StoreTesting.h"

#include "connector/TagPacket.h"
#include "support/LogCapture.h"
#include "support/ProbePatience.h"

#include <Poco/Exception.h>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qcl {
namespace {

using talvo::test::addRows;
using talvo::test::TemporaryFolderOverride;
using talvo::test::numberedRow;
using talvo::test::OpenStore;
using talvo::test::StoreFile;
using talvo::test::waitForStoredRows;

TEST(RowStoreTest, RowsWaitForABatchOfAHundredAnApplyOrTheClose)
{
    OpenStore open;
    RowStore& store = *open.store;
    addRows(store, 1, 99);
    // Longer than one round of the writer: still nothing written.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(store.storedRowCount(), 0);
    addRows(store, 100, 100);
    ASSERT_TRUE(waitForStoredRows(store, 100));

    addRows(store, 101, 150);
    store.setFilters(Filters(), true);
    EXPECT_EQ(store.storedRowCount(), 150);

    addRows(store, 151, 249);
    const std::string path = store.path();
    store.close();
    StoreFile file(path);
    EXPECT_EQ(file.number("select count(*) from telegram_log"), 249);
    EXPECT_EQ(file.number("select max(number) from telegram_log"), 249);
}

TEST(RowStoreTest, TheWindowKeepsTheNewestRowsAndOlderOnesComeFromTheFile)
{
    OpenStore open;
    RowStore& store = *open.store;
    std::vector<RowPtr> added;
    for (int number = 1; number <= 1001; ++number) {
        added.push_back(numberedRow(number));
        store.addRow(added.back());
    }
    // Batches of 100 or more: at most 99 rows are still waiting.
    ASSERT_TRUE(waitForStoredRows(store, 1001 - 99));
    EXPECT_EQ(store.row(125), added[125]);
    EXPECT_EQ(store.row(1000), added[1000]);
    // The rows the window dropped stay in memory until a batch taken after they were dropped is
    // written; from then on they come from the file. The last one went with row 1001: a slow writer
    // may have taken and written that row's batch by now, never an earlier one.
    if (store.row(124) != added[124])
        EXPECT_EQ(store.storedRowCount(), 1001) << "released before the batch after its drop was written";
    addRows(store, 1002, 1101);
    const auto deadline = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while (store.row(124) == added[124] && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const RowPtr old = store.row(124);
    ASSERT_TRUE(old);
    EXPECT_NE(old, added[124]);
    EXPECT_EQ(old->number, 125);
    EXPECT_EQ(old->telegram_string, QStringLiteral("row 125"));
    EXPECT_EQ(old->timestamp, 125000);
    EXPECT_FALSE(old->packet);
    EXPECT_EQ(store.row(124), old);  // cached
    EXPECT_EQ(store.row(0)->number, 1);

    vormek::utility::PropertyCollection properties;
    store.rowProperties(0, properties);
    EXPECT_EQ(properties.getProperty("n").convert<std::string>(), "1");
    EXPECT_EQ(properties.getProperty("name").convert<std::string>(), "row1");
}

TEST(RowStoreTest, WindowRowsDescribeTheirPacketAfresh)
{
    OpenStore open;
    RowStore& store = *open.store;
    RowPtr row = numberedRow(1);
    row->packet = std::make_shared<vormek::connector::TagPacket>("KNX bus connected", 1);
    store.addRow(row);
    vormek::utility::PropertyCollection properties;
    store.rowProperties(0, properties);
    EXPECT_EQ(properties.getProperty("frame.protocol").convert<std::string>(), "tag");
    EXPECT_FALSE(properties.hasProperty("n"));
}

TEST(RowStoreTest, APositionNotYetWrittenReadsEmptyAndIsReadAgainLater)
{
    OpenStore open;
    RowStore& store = *open.store;
    EXPECT_EQ(store.row(3), nullptr);
    vormek::utility::PropertyCollection properties;
    store.rowProperties(3, properties);
    EXPECT_TRUE(properties.isEmpty());
    {
        // Rows that reach the file without passing the window.
        StoreFile file(store.path());
        for (int number = 1; number <= 5; ++number)
            ASSERT_TRUE(file.exec(QStringLiteral("insert into telegram_log (number, is_visible, is_filtered) values (%1, 1, 0)")
                                      .arg(number)));
    }
    ASSERT_TRUE(store.row(3));
    EXPECT_EQ(store.row(3)->number, 4);
}

TEST(RowStoreTest, HiddenRowsAreStoredWithoutATablePosition)
{
    OpenStore open;
    RowStore& store = *open.store;
    for (int number = 1; number <= 300; ++number)
        store.addRow(numberedRow(number, number % 3 != 0));
    EXPECT_EQ(store.row(1)->number, 2);
    EXPECT_EQ(store.row(2)->number, 4);  // the window holds visible rows only
    store.setFilters(Filters(), false);
    const std::string path = store.path();
    store.close();
    ASSERT_EQ(store.open(path), 300);
    EXPECT_EQ(store.rowCount(), 200);
    const std::vector<RowPtr> rows = store.readRows(0, 201);
    for (int position = 0; position < 200; ++position) {
        ASSERT_TRUE(rows[position]) << position;
        EXPECT_EQ(rows[position]->number, position + position / 2 + 1);
        EXPECT_TRUE(rows[position]->is_visible);
    }
    EXPECT_EQ(rows[200], nullptr);
    EXPECT_EQ(store.readRow(200), nullptr);
    EXPECT_EQ(store.readRow(-1), nullptr);
    EXPECT_EQ(store.row(199)->number, 299);
    vormek::utility::PropertyCollection properties;
    store.readRowProperties(199, properties);
    EXPECT_EQ(properties.getProperty("n").convert<std::string>(), "299");
    store.readRowProperties(500, properties);  // no such position: unchanged, no exception

    // New rows continue after the visible ones, by their rowid.
    for (int number = 301; number <= 400; ++number)
        store.addRow(numberedRow(number));
    ASSERT_TRUE(waitForStoredRows(store, 400));
    EXPECT_EQ(store.row(200)->number, 301);
    EXPECT_EQ(store.readRow(200)->number, 301);
    EXPECT_EQ(store.readRow(299)->number, 400);
    EXPECT_EQ(store.rowCount(), 300);
}

// Counts the shared locks SQLite takes on the database files opened while this is its default file
// system (the store's connections among them): one for each statement run outside a transaction,
// one for a whole transaction.
class SharedLockCount {
public:
    SharedLockCount()
    {
        base = sqlite3_vfs_find(nullptr);
        counting = *base;
        counting.zName = "talvo-shared-lock-count";
        counting.xOpen = &open;
        sqlite3_vfs_register(&counting, 1);
    }
    SharedLockCount(const SharedLockCount&) = delete;
    SharedLockCount& operator=(const SharedLockCount&) = delete;
    ~SharedLockCount()
    {
        sqlite3_vfs_register(base, 1);
        sqlite3_vfs_unregister(&counting);
    }

    static inline std::atomic<int> taken{0};

private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int result = base->xOpen(base, name, file, flags, outFlags);
        if (result == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods) {
            if (!methods) {
                methods = file->pMethods;
                countingMethods = *methods;
                countingMethods.xLock = &lock;
            }
            if (file->pMethods == methods)
                file->pMethods = &countingMethods;
        }
        return result;
    }
    static int lock(sqlite3_file* file, int level)
    {
        if (level == SQLITE_LOCK_SHARED)
            ++taken;
        return methods->xLock(file, level);
    }

    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs counting{};
    static inline const sqlite3_io_methods* methods = nullptr;
    static inline sqlite3_io_methods countingMethods{};
};

// A row that is neither in the window nor in the row cache is read from the file with the rows of
// its block and their properties; SQLite takes the file's lock once for all of them, in both
// position mappings: a statement of its own for each row's properties, each taking the lock,
// made such reads cost more than the reading.
TEST(RowStoreTest, AColdReadTakesTheFilesLockOnceForABlockOfRowsWithTheirProperties)
{
    const SharedLockCount locks;
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "with hidden rows" : "every row visible");
        OpenStore open;
        RowStore& store = *open.store;
        for (int number = 1; number <= 300; ++number)
            store.addRow(numberedRow(number, !hidden || number % 10 != 0));
        store.setFilters(Filters(), false);
        const std::string path = store.path();
        store.close();
        ASSERT_EQ(store.open(path), 300);  // nothing in the window, nothing cached
        SharedLockCount::taken = 0;
        const RowPtr row = store.row(70);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->number, hidden ? 78 : 71);
        EXPECT_EQ(row->properties.getProperty("n").convert<int>(), row->number);
        EXPECT_EQ(store.row(95)->number, hidden ? 106 : 96);  // the same block
        EXPECT_EQ(SharedLockCount::taken, 1);
    }
}

// The writer puts each telegram's property rows side by side, and a block's are read in one run
// along the table; a file from elsewhere may lay them out otherwise. However they lie, a row read
// back with its block has exactly its own properties, the later of two values under one key.
TEST(RowStoreTest, ARowReadWithItsBlockHasItsOwnPropertiesHoweverTheFileLaysThemOut)
{
    constexpr int Telegrams = 100;
    constexpr int Properties = 3;
    // The order in which the property rows (telegram number, property) were written.
    using Layout = std::vector<std::pair<int, int>>;
    Layout sideBySide;
    Layout byProperty;
    Layout pairsInterleaved;
    Layout lastFirst;
    for (int number = 1; number <= Telegrams; ++number)
        for (int property = 0; property < Properties; ++property)
            sideBySide.emplace_back(number, property);
    for (int property = 0; property < Properties; ++property)
        for (int number = 1; number <= Telegrams; ++number)
            byProperty.emplace_back(number, property);
    for (int number = 1; number < Telegrams; number += 2)
        for (int property = 0; property < Properties; ++property)
            for (const int telegram : {number, number + 1})
                pairsInterleaved.emplace_back(telegram, property);
    for (int number = Telegrams; number >= 1; --number)
        for (int property = 0; property < Properties; ++property)
            lastFirst.emplace_back(number, property);
    const std::pair<const char*, Layout> layouts[] = {
        {"side by side", sideBySide}, {"by property", byProperty},
        {"pairs interleaved", pairsInterleaved}, {"last telegram first", lastFirst}};
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        OpenStore open;
        RowStore& store = *open.store;
        const std::string path = store.path();
        store.close();
        {
            StoreFile file(path);
            ASSERT_TRUE(file.exec(QStringLiteral("begin")));
            // Every seventh telegram hidden: its properties lie among those of the rows read.
            for (int number = 1; number <= Telegrams; ++number)
                ASSERT_TRUE(file.exec(QStringLiteral("insert into telegram_log (id, number, is_visible, is_filtered) "
                                                     "values (%1, %1, %2, %3)")
                                          .arg(number)
                                          .arg(number % 7 == 0 ? 0 : 1)
                                          .arg(number % 7 == 0 ? 1 : 0)));
            for (const auto& [number, property] : layout)
                ASSERT_TRUE(file.exec(QStringLiteral("insert into telegram_prop (telegram_id, attr, val) "
                                                     "values (%1, 'p%2', '%1.%2')")
                                          .arg(number)
                                          .arg(property)));
            // A second value under a key of the first telegram, written last.
            ASSERT_TRUE(file.exec(QStringLiteral("insert into telegram_prop (telegram_id, attr, val) values (1, 'p0', 'again')")));
            ASSERT_TRUE(file.exec(QStringLiteral("commit")));
        }
        ASSERT_EQ(store.open(path), Telegrams);
        ASSERT_EQ(store.rowCount(), 86);
        for (int position = 0; position < store.rowCount(); ++position) {
            const RowPtr row = store.row(position);  // read with its block
            ASSERT_TRUE(row);
            std::vector<std::string> keys;
            row->properties.getKeys(keys);
            EXPECT_EQ(keys.size(), std::size_t{Properties}) << row->number;
            for (int property = 0; property < Properties; ++property) {
                const std::string expected = row->number == 1 && property == 0
                                                 ? std::string("again")
                                                 : std::to_string(row->number) + "." + std::to_string(property);
                EXPECT_EQ(row->properties.getProperty("p" + std::to_string(property), std::string()).convert<std::string>(), expected)
                    << row->number;
            }
        }
    }
}

// A hidden row in a batch of the writer ends the numbering mapping on the writer thread, which reads
// the visible rows back through its own connection: the GUI thread's refuses another thread.
TEST(RowStoreTest, TheWriterMapsPositionsThroughItsOwnConnection)
{
    talvo::test::LogCapture log("qcl.vormek.access.busmonitor.SqliteRowStore");
    OpenStore open;
    RowStore& store = *open.store;
    for (int number = 1; number <= 150; ++number)
        store.addRow(numberedRow(number, number != 5));
    ASSERT_TRUE(waitForStoredRows(store, 100));  // a batch of the writer, not the GUI thread's flush
    const RowPtr fifth = store.readRow(4);
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->number, 6);
    EXPECT_EQ(log.texts(), std::vector<std::string>());
}

TEST(RowStoreTest, RowsNumberedOutOfOrderAreWrittenInNumberOrderWithinABatch)
{
    OpenStore open;
    RowStore& store = *open.store;
    for (int number = 100; number >= 1; --number)
        store.addRow(numberedRow(number));
    ASSERT_TRUE(waitForStoredRows(store, 100));
    StoreFile file(store.path());
    const auto rows = file.rows("select number from telegram_log order by id");
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0].toInt(), static_cast<int>(i) + 1);
}

TEST(RowStoreTest, ClearDropsQueuedRowsAndStartsANewPrivateFile)
{
    OpenStore open;
    RowStore& store = *open.store;
    const std::string first = store.path();
    const QFileDevice::Permissions permissions = QFile::permissions(QString::fromStdString(first));
    EXPECT_TRUE(permissions & QFileDevice::ReadUser && permissions & QFileDevice::WriteUser);
    EXPECT_EQ(permissions & 0x0077, 0) << "readable by group or others";
    addRows(store, 1, 150);
    ASSERT_TRUE(waitForStoredRows(store, 100));
    addRows(store, 151, 160);
    store.clear();
    EXPECT_NE(store.path(), first);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(first)));
    EXPECT_EQ(store.storedRowCount(), 0);
    EXPECT_EQ(store.row(0), nullptr);
    store.addRow(numberedRow(1));
    EXPECT_EQ(store.row(0)->number, 1);
    store.setFilters(Filters(), true);
    EXPECT_EQ(store.storedRowCount(), 1);
    EXPECT_EQ(store.readRow(0)->number, 1);
}

// A store whose clear closes its file and then cannot set up the new one, as when the disk fills
// meanwhile.
class NoNewFileStore : public SqliteRowStore {
public:
    std::string resetTemporaryFile() override
    {
        closeFile(std::string());
        throw Poco::Exception("Unable to open database: no store file", 0);
    }
};

TEST(RowStoreTest, AClearThatCannotMakeANewFileLeavesTheStoreClosed)
{
    // Closed, the store has no writer that the model's intake would wait for.
    NoNewFileStore store;
    store.create();
    EXPECT_THROW(store.clear(), Poco::Exception);
    EXPECT_FALSE(store.isOpen());
    store.close();
}

TEST(RowStoreTest, WithoutATemporaryFolderClearFailsAndTheRecordingGoesOn)
{
    OpenStore open;
    RowStore& store = *open.store;
    const std::string first = store.path();
    addRows(store, 1, 150);
    ASSERT_TRUE(waitForStoredRows(store, 100));
    addRows(store, 151, 160);  // still queued
    {
        const TemporaryFolderOverride missing;
        try {
            store.clear();
            ADD_FAILURE() << "clear without a temporary folder";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unable to create a temporary store file: the temporary folder does not exist");
        }
        EXPECT_EQ(store.path(), first);
        EXPECT_EQ(store.row(159)->number, 160);
        addRows(store, 161, 161);
        store.setFilters(Filters(), true);
        EXPECT_EQ(store.storedRowCount(), 161);
        EXPECT_EQ(store.readRow(160)->number, 161);

        // No copy of a file to open either: recording goes on in the file it had.
        EXPECT_THROW(store.open(first), Poco::Exception);
        EXPECT_TRUE(store.isOpen());
        EXPECT_EQ(store.storedRowCount(), 161);
    }
    store.clear();
    EXPECT_NE(store.path(), first);
    EXPECT_EQ(store.storedRowCount(), 0);

    // A temporary "folder" that is a file: a new store names the folder and the reason.
    const QByteArray notAFolder = QByteArray::fromStdString(store.path());
    const TemporaryFolderOverride file(notAFolder);
    SqliteRowStore other;
    try {
        other.create();
        ADD_FAILURE() << "a store in a file";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message().rfind("Unable to create a temporary store file in " + notAFolder.toStdString() + ": ", 0),
                  0u)
            << e.message();
    }
    EXPECT_FALSE(other.isOpen());
}

TEST(RowStoreTest, TheWriterStoresEachRowsOwnPropertiesAsTextsUnlessSwitchedOff)
{
    OpenStore open;
    RowStore& store = *open.store;
    RowPtr row = numberedRow(1);
    row->properties.setProperty("byte", static_cast<unsigned char>(0x2E));
    row->properties.setProperty("bytes", std::vector<unsigned char>{0x01, 0xAB});
    row->properties.setProperty("flag", true);
    store.addRow(row);
    store.setFilters(Filters(), true);
    store.enableStoreProperties(false);
    store.addRow(numberedRow(2));
    store.setFilters(Filters(), true);
    StoreFile file(store.path());
    const auto properties = file.rows("select telegram_id, attr, val from telegram_prop order by attr");
    std::vector<std::string> texts;
    for (const auto& property : properties) {
        EXPECT_EQ(property[0].toInt(), 1);
        texts.push_back(property[1].toString().toStdString() + "=" + property[2].toString().toStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"byte=46", "bytes=01 AB", "flag=true", "n=1", "name=row1", "parity=1"}));
    std::vector<std::string> keys;
    store.propertyKeys(keys);
    store.propertyKeys(keys);
    EXPECT_EQ(keys.size(), 12u);
}

// The small queries asked again and again (the counts, a search's row id and the highest property
// id, a row's properties, the position mapping) run on statements the GUI connection keeps
// prepared: none may hold the file's lock once its call has returned, or the writer's next commit
// would wait for it. In both position mappings.
TEST(RowStoreTest, KeptQueriesLeaveTheFileFreeOnceTheirCallReturns)
{
    for (const bool hidden : {false, true}) {
        OpenStore open;
        RowStore& store = *open.store;
        for (int number = 1; number <= 10; ++number)
            store.addRow(numberedRow(number, !hidden || number % 4 != 0));
        store.findFilterMatch(0, SearchNextMatch, "n == 1");  // stores what is queued
        vormek::utility::PropertyCollection properties;
        const std::vector<std::pair<const char*, std::function<void()>>> calls{
            {"stored rows", [&] { EXPECT_EQ(store.storedRowCount(), 10); }},
            {"visible rows", [&] { EXPECT_EQ(store.rowCount(), hidden ? 8 : 10); }},
            {"last number", [&] { EXPECT_EQ(store.lastStoredNumber(), 10); }},
            {"properties", [&] { store.readRowProperties(4, properties); }},
            {"search", [&] { EXPECT_EQ(store.findFilterMatch(1, SearchNextMatch, "parity == 1"), 2); }},
            {"re-apply", [&] { store.setFilters(Filters(), true); }},
        };
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open_v2(store.path().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (const auto& [name, call] : calls) {
            call();
            EXPECT_EQ(sqlite3_exec(writer, "begin exclusive; commit", nullptr, nullptr, nullptr), SQLITE_OK)
                << name << (hidden ? ", rows hidden" : "");
        }
        EXPECT_EQ(properties.getProperty("n").convert<std::string>(), hidden ? "6" : "5");
        sqlite3_close(writer);
    }
}

TEST(RowStoreTest, TwoStoresKeepConnectionsAndFilesApart)
{
    OpenStore a;
    OpenStore b;
    EXPECT_NE(a.store->path(), b.store->path());
    addRows(*a.store, 1, 10);
    a.store->setFilters(Filters(), true);
    EXPECT_EQ(a.store->storedRowCount(), 10);
    EXPECT_EQ(b.store->storedRowCount(), 0);
}

}  // namespace
}  // namespace qcl
