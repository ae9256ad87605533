// StoreConnection: one Qt Sql connection to a bus-monitor store file, for the one thread that makes
// it. The SQLite store keeps one for the GUI thread and its writer thread makes its own, so no
// connection crosses threads: another thread's use is refused with an exception. Each has a name of
// its own, removed from Qt's list when it closes.
// The connection keeps its rollback journal in memory and so takes a file out of write-ahead logging
// as it opens, the log brought into the file (SQLite removes it then): the file alone holds the
// database, as a Save copies it. A file that stays in another journal mode is refused.
// The connection has the filter functions that the SQL form of filters calls (filter_integer and
// filter_like, StoreFilterFunctions.h) and never trusts functions named by a schema.
// SQLite's page cache is per connection and fills up to its size: the GUI thread's, which
// re-applies filters to and reads back from the whole recording, keeps up to 32 MiB, and as much for
// its temporary tables (the property index of PropertyIndex.h among them), which go to a file of
// SQLite's own beyond that, since they grow with the recording; the writer's,
// which only appends to the tables and indexes, 8 MiB, which still holds a batch of rows with
// their properties (a smaller one writes and reads the same pages again and again). The GUI
// thread's long statements report that they go on (core/Progress.h).
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qcl {

class StoreConnection {
public:
    enum class Use { Reading, Appending };

    // Opens the file; throws Poco::Exception "Unable to open database: <driver text>" (code 0).
    explicit StoreConnection(const QString& path, Use use = Use::Reading);
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;
    ~StoreConnection();

    // Both throw Poco::Exception "Store connection used by another thread" (code 0) when called on a
    // thread other than the one that made the connection.
    QSqlDatabase& database();
    // SQLite's own handle of the connection, for the statements that bypass Qt's value conversions.
    sqlite3* handle();
    // A statement of SQLite's own kept prepared on this connection for statements run again and
    // again (reading rows back as the table scrolls): prepared on its first use, finalized as the
    // connection closes; null when SQLite cannot prepare it. Whoever takes it resets it after use,
    // so that it holds no lock on the file between uses; one use at a time.
    sqlite3_stmt* keptStatement(const std::string& sql);

private:
    void checkThread() const;
    void finalizeKeptStatements();

    QString _name;
    QSqlDatabase _database;
    std::thread::id _owner;
    std::unordered_map<std::string, sqlite3_stmt*> _kept;
};

// Runs one statement; false (and the error text) when it fails.
bool execStatement(QSqlDatabase& database, const QString& sql, QString& error);

}  // namespace qcl
