// StoredRows: reading telegram rows and their properties back from a store file (the tables of
// StoreSchema.h) through SQLite's own interface, texts as they are stored, without Qt's value
// conversions. Shared by the SQLite store and by whatever else reads a telegram list. Values from a
// file written elsewhere are taken as SQLite converts them; a statement SQLite cannot prepare reads
// nothing; nothing here throws for what a file holds. Used on the thread that owns the connection.
#pragma once

#include "vormek/access/busmonitor/Row.h"

#include <QtGlobal>

#include <initializer_list>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qcl {

class StoreConnection;

// The text of a result column as it is stored; empty for NULL.
std::string storedText(sqlite3_stmt* statement, int column);

// Runs one select of telegram_log rows: "select %1 from telegram_log ...", %1 standing for the
// columns it reads, with integer values for its placeholders, and gives the rows one by one.
class RowReader {
public:
    RowReader(sqlite3* handle, const char* selectFormat, std::initializer_list<qint64> values);
    // The same with the statement the connection keeps prepared for this select.
    RowReader(StoreConnection& connection, const char* selectFormat, std::initializer_list<qint64> values);
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    ~RowReader();

    // Steps to the next row; false after the last one or on an error.
    bool next();
    // The current row's rowid and number, and the row itself (its properties left empty).
    qint64 id() const;
    qint64 number() const;
    RowPtr row() const;

private:
    void bind(std::initializer_list<qint64> values);

    sqlite3_stmt* _statement = nullptr;
    bool _kept = false;  // reset rather than finalized when the reader goes
};

// A read transaction for the statements run while it lives: outside of one, SQLite takes the file's
// shared lock, looks for a journal and checks its page cache for every statement it runs, which
// costs more system calls than reading a stored row. Begun only where the connection is not inside
// a transaction already; ended when it goes, after the statements made in its lifetime.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* handle);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    sqlite3* _handle = nullptr;  // set while a transaction of its own is open
};

// The property rows of the telegram with the given rowid, in the order they were written.
extern const char* const PropertiesOfId;
// The same for the telegram with the given number.
extern const char* const PropertiesOfNumber;

// Reads stored properties: one statement (PropertiesOfId or PropertiesOfNumber), prepared once, run
// for each key it is given.
class PropertyReader {
public:
    PropertyReader(sqlite3* handle, const char* sql);
    // The same with the statement the connection keeps prepared.
    PropertyReader(StoreConnection& connection, const char* sql);
    PropertyReader(const PropertyReader&) = delete;
    PropertyReader& operator=(const PropertyReader&) = delete;
    ~PropertyReader();

    void read(qint64 key, vormek::utility::PropertyCollection& out);

private:
    sqlite3_stmt* _statement = nullptr;
    bool _kept = false;  // reset rather than finalized when the reader goes
};

// What a select run for its first row gave.
enum class FirstRow { Read, None, Failed };

// Runs a select the connection keeps prepared, with integer values for its placeholders, and reads
// the integer columns of its first row into the given places (a NULL reads as 0); Failed where SQLite
// could not prepare or run it. For the small queries asked again and again (counts, the last ids).
FirstRow readFirstRow(StoreConnection& connection, const char* sql, std::initializer_list<qint64> values,
                      std::initializer_list<qint64*> columns);

// Fills in the stored properties of a block of rows, rows[i] being the telegram with rowid ids[i]
// (null rows are left alone). The properties a store writes for neighbouring telegrams lie side by
// side in telegram_prop, so the block's are read in one run along the table's rowids rather than
// one search of the index per telegram; where a file holds them scattered, each telegram's are
// looked up on its own.
// The connection's kept statements are used.
void readBlockProperties(StoreConnection& connection, const std::vector<qint64>& ids, const std::vector<RowPtr>& rows);

}  // namespace qcl
