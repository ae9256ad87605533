/*
 * Keeps the store file's schema as one table of entries. Each entry gives the statement the store
 * runs, the text a file must hold for it, whether it may be absent and, for an index, its table
 * and columns. createTables runs the entries that have a failure message. checkStoreFile reads
 * sqlite_master through a raw handle and matches it against the table. It then compares the file's
 * length with its pages, runs the quick check and the index check, and counts the filters with
 * unknown actions. It returns the first problem it finds.
 */
#include "vormek/access/busmonitor/StoreSchema.h"

#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/StoreConnection.h"
#include "vormek/access/busmonitor/StoreIndexCheck.h"

#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <fmt/format.h>

#include <sqlite3.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

// type and name are matched against sqlite_master's columns, and sql against its stored text,
// ignoring case.
struct SchemaEntry {
    const char* type;
    const char* name;
    const char* sql;
    const char* failure;  // null: never created, only accepted
    bool optional;        // files written without it still open
    const char* table = nullptr;  // an index's table and columns
    std::vector<std::string> columns = {};
};

// Creation runs in this order: the tables first, telegram_log before telegram_prop, which refers
// to it, then the indexes on them.
const SchemaEntry Schema[] = {
    {"table", "telegram_log",
     "create table telegram_log (id integer primary key, number integer, protocol varchar(32), message_code "
     "varchar(32), interface varchar(32), service varchar(32), source_address varchar(32), destination_address "
     "varchar(32), control varchar(32), priority varchar(32), routing_count varchar(32), tpci varchar(32), "
     "sequence_no varchar(32), apci varchar(32), al_data varchar(32), additional_info varchar(32), ll_ack "
     "varchar(32), direction varchar(32), start_item integer, number_of_items integer, telegram_string "
     "varchar(32), timestamp integer, color varchar(32), is_bold integer, is_italic integer, is_visible integer, "
     "is_filtered integer)",
     "Create table telegram_log failed: {}", false},
    {"table", "telegram_prop",
     "create table telegram_prop (id integer primary key, telegram_id integer, attr varchar(64), val "
     "varchar(128), FOREIGN KEY(telegram_id) REFERENCES telegram_log(id) ON DELETE CASCADE)",
     "Create table telegram_prop failed: {}", false},
    {"table", "filter",
     "create table filter (id integer primary key, active integer, action integer, font_style integer, user_id "
     "integer, name varchar(32), color varchar(32), expression varchar(32))",
     "Create table filter failed: {}", false},
    {"index", "idx1", "CREATE INDEX idx1 ON telegram_log(number)", "Create index idx1 failed: {}", false, "telegram_log", {"number"}},
    {"index", "idx2", "CREATE INDEX idx2 ON telegram_log(is_filtered)", "Create index idx2 failed: {}", false, "telegram_log",
     {"is_filtered"}},
    {"index", "idx3", "CREATE INDEX idx3 ON telegram_prop(attr)", "Create index idx3 failed: {}", false, "telegram_prop", {"attr"}},
    {"index", "idx4", "CREATE INDEX idx4 ON telegram_prop(telegram_id)", "Create index idx4 failed: {}", true,
     "telegram_prop", {"telegram_id"}},
    // Earlier versions kept a covering index of the properties in the file; the store drops it from
    // its copy of such a file.
    {"index", "idx5", "CREATE INDEX idx5 ON telegram_prop(attr, val, telegram_id)", nullptr, true, "telegram_prop",
     {"attr", "val", "telegram_id"}},
};

// Runs the statement to its end through SQLite's interface; its result code (SQLITE_DONE when all
// went well) and the first column of each result row.
int runStatement(sqlite3* handle, const char* sql, std::vector<std::string>& firstColumn,
                 std::vector<std::array<std::string, 3>>* rows = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    // A failed prepare returns its own code, which failureOf turns into NotSqlite or Damaged.
    int result = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        return result;
    }
    auto text = [&](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The byte count is read after the text, and a NULL column becomes the empty string.
        return value ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                     : std::string();
    };
    // The loop ends at SQLITE_DONE or at an error code, which is returned for the caller to check.
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        firstColumn.push_back(text(0));
        if (rows)
            rows->push_back({text(0), text(1), text(2)});
    }
    sqlite3_finalize(statement);
    return result;
}

StoreFileCheck failureOf(int result)
{
    // The mask reduces an extended result code to its primary code; only SQLITE_NOTADB names the
    // file as not SQLite, and every other failure counts as damage.
    return (result & 0xFF) == SQLITE_NOTADB ? StoreFileCheck::NotSqlite : StoreFileCheck::Damaged;
}

bool isStoreSchema(const std::vector<std::array<std::string, 3>>& entries)
{
    // Each expected name appears once and is erased when matched. A second entry of the same name,
    // or any name not listed, such as a trigger or view, rejects the file.
    std::map<std::string, const SchemaEntry*> expected;
    for (const SchemaEntry& entry : Schema)
        expected[entry.name] = &entry;
    for (const auto& [type, name, sql] : entries) {
        const auto found = expected.find(name);
        // SQLite keeps the statement as written, its leading keywords in upper case.
        if (found == expected.end() || type != found->second->type ||
            QString::fromStdString(sql).compare(QLatin1String(found->second->sql), Qt::CaseInsensitive) != 0)
            return false;
        expected.erase(found);
    }
    // After matching, the optional entries are forgiven; whatever is still left was required and
    // is missing.
    for (const SchemaEntry& entry : Schema)
        if (entry.optional)
            expected.erase(entry.name);
    return expected.empty();
}

// The indexes the file has.
std::vector<StoreIndex> indexesOf(const std::vector<std::array<std::string, 3>>& entries)
{
    std::vector<StoreIndex> indexes;
    // Only the indexes the file really holds are checked, in Schema order, so idx5 is checked when
    // it is present.
    for (const SchemaEntry& entry : Schema)
        for (const auto& present : entries)
            if (entry.table && present[1] == entry.name)
                indexes.push_back({entry.name, entry.table, entry.columns});
    return indexes;
}

}  // namespace

void createTables(QSqlDatabase& database)
{
    for (const SchemaEntry& entry : Schema) {
        // Entries without a failure message, such as idx5, are only accepted in files and never
        // created.
        if (!entry.failure)
            continue;
        QString error;
        if (!execStatement(database, QString::fromLatin1(entry.sql), error))
            logger().error(fmt::format(fmt::runtime(entry.failure), error.toStdString()));
    }
}

StoreFileCheck checkStoreFile(sqlite3* handle, qint64 fileSize)
{
    if (!handle)
        return StoreFileCheck::Damaged;
    std::vector<std::string> values;
    std::vector<std::array<std::string, 3>> entries;
    int result = runStatement(handle, "select type, name, sql from sqlite_master", values, &entries);
    if (result != SQLITE_DONE)
        return failureOf(result);
    if (!isStoreSchema(entries))
        return StoreFileCheck::NotTelegramList;

    // A file cut short reads as if its last page ended in zeros, which the checks may not notice.
    std::vector<std::string> pageSize;
    std::vector<std::string> pageCount;
    // The page size times the page count must equal the file's size: with 4096-byte pages, 10
    // pages need 40960 bytes. A shorter file or extra trailing bytes both count as Damaged.
    if (runStatement(handle, "PRAGMA page_size", pageSize) != SQLITE_DONE ||
        runStatement(handle, "PRAGMA page_count", pageCount) != SQLITE_DONE || pageSize.size() != 1 ||
        pageCount.size() != 1 || std::stoll(pageSize[0]) * std::stoll(pageCount[0]) != fileSize)
        return StoreFileCheck::Damaged;
    // SQLite's quick check, and its indexes held against their tables in linear time: together what
    // its integrity check does, which looks every row up in every index.
    values.clear();
    // The quick check gives the single row "ok" when it finds nothing, and otherwise one row per
    // problem.
    result = runStatement(handle, "PRAGMA quick_check", values);
    if (result != SQLITE_DONE)
        return failureOf(result);
    // The index scans run only after the quick check has passed, so they read pages it found
    // sound.
    if (values.size() != 1 || values[0] != "ok" || !indexesMatchTables(handle, indexesOf(entries)))
        return StoreFileCheck::Damaged;
    values.clear();
    // "action is null" is tested on its own because "NULL not in (...)" yields NULL, not true, and
    // such a row would otherwise not be counted.
    const std::string unknownActions =
        fmt::format("select count(*) from filter where action is null or action not in ({}, {}, {})",
                    FilterActionDrop, FilterActionHide, FilterActionTag);
    result = runStatement(handle, unknownActions.c_str(), values);
    if (result != SQLITE_DONE)
        return failureOf(result);
    return values.size() == 1 && values[0] == "0" ? StoreFileCheck::Sound : StoreFileCheck::UnknownFilterAction;
}

}  // namespace qcl
