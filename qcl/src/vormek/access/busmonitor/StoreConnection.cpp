#include "vormek/access/busmonitor/StoreConnection.h"

#include "core/Progress.h"
#include "vormek/access/busmonitor/StoreFilterFunctions.h"

#include <Poco/Exception.h>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace qcl {

namespace {

sqlite3* handleOf(QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

// SQLite calls the progress handler after this many steps of a statement's program: some
// milliseconds.
constexpr int ProgressSteps = 100000;

int reportStatementProgress(void*)
{
    reportProgress(0, 0);
    return 0;
}

// Keeps the journal mode that setting it answers with.
int keepJournalMode(void* mode, int columns, char** values, char** names)
{
    if (columns == 1 && std::strcmp(names[0], "journal_mode") == 0 && values[0])
        *static_cast<std::string*>(mode) = values[0];
    return 0;
}

QString uniqueName()
{
    static std::atomic<unsigned long long> serial{0};
    return QStringLiteral("qcl.SqliteRowStore.%1").arg(++serial);
}

}  // namespace

StoreConnection::StoreConnection(const QString& path, Use use) : _name(uniqueName()), _owner(std::this_thread::get_id())
{
    _database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
    _database.setDatabaseName(path);
    QString error;
    if (path.isEmpty() || !_database.open()) {
        error = path.isEmpty() ? QStringLiteral("no store file") : _database.lastError().databaseText();
    } else if (!addFilterFunctions(handleOf(_database))) {
        error = QStringLiteral("filter functions unavailable");
    } else {
        // Functions named by a schema are never run. The store file is scratch space that no crash
        // leaves behind for later use (saves are copies), so it is not synced on every commit and
        // its rollback journal stays in memory. A page cache of 32 MiB keeps re-applying filters to
        // a long recording from reading the file again and again; the GUI connection's temporary
        // tables grow with the recording and spill to a file beyond their cache.
        // Run in one go on SQLite's own interface, which stops at the first that fails.
        const char* const pragmas =
            use == Use::Reading
                ? "PRAGMA trusted_schema = OFF; PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY; "
                  "PRAGMA temp_store = FILE; PRAGMA cache_size = -32768; PRAGMA temp.cache_size = -32768"
                : "PRAGMA trusted_schema = OFF; PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY; "
                  "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -8192";
        // A file in write-ahead logging leaves it as the journal mode is set, its log brought into
        // the file: a Save copies the file alone.
        sqlite3* handle = handleOf(_database);
        char* pragmaError = nullptr;
        std::string journalMode;
        if (sqlite3_exec(handle, pragmas, keepJournalMode, &journalMode, &pragmaError) != SQLITE_OK)
            error = QString::fromUtf8(pragmaError ? pragmaError : sqlite3_errmsg(handle));
        else if (journalMode != "memory")
            error = QStringLiteral("its journal mode stays %1").arg(QString::fromStdString(journalMode));
        sqlite3_free(pragmaError);
        if (use == Use::Reading)
            sqlite3_progress_handler(handle, ProgressSteps, reportStatementProgress, nullptr);
    }
    if (!error.isEmpty()) {
        _database.close();
        _database = QSqlDatabase();
        QSqlDatabase::removeDatabase(_name);
        throw Poco::Exception("Unable to open database: " + error.toStdString(), 0);
    }
}

StoreConnection::~StoreConnection()
{
    // SQLite does not close a connection that still has statements.
    finalizeKeptStatements();
    _database.close();
    _database = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
}

QSqlDatabase& StoreConnection::database()
{
    checkThread();
    return _database;
}

sqlite3* StoreConnection::handle()
{
    checkThread();
    return handleOf(_database);
}

sqlite3_stmt* StoreConnection::keptStatement(const std::string& sql)
{
    checkThread();
    const auto kept = _kept.find(sql);
    if (kept != _kept.end())
        return kept->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handleOf(_database), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    _kept.emplace(sql, statement);
    return statement;
}

void StoreConnection::finalizeKeptStatements()
{
    for (const auto& kept : _kept)
        sqlite3_finalize(kept.second);
    _kept.clear();
}

void StoreConnection::checkThread() const
{
    if (std::this_thread::get_id() != _owner)
        throw Poco::Exception("Store connection used by another thread", 0);
}

bool execStatement(QSqlDatabase& database, const QString& sql, QString& error)
{
    QSqlQuery query(database);
    if (query.exec(sql))
        return true;
    error = query.lastError().text();
    return false;
}

}  // namespace qcl
