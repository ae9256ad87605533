// StoreSchema: the tables and indexes of a bus-monitor store file, which is also the format of a
// saved telegram list: telegram_log (one row per telegram), telegram_prop (its described
// properties as texts) and filter (the recording's filter list), with four indexes: seven statements
// that other readers of telegram lists rely on, so the files hold nothing else. The SQLite store
// creates them in every new file and checks every file it opens. Called under the store's own
// locking, on the thread that owns the connection.
#pragma once

#include <QSqlDatabase>

struct sqlite3;

namespace qcl {

// Runs the seven statements in order; each failure is logged and the next statement runs.
void createTables(QSqlDatabase& database);

enum class StoreFileCheck {
    Sound,
    NotSqlite,         // SQLite refuses it as a database
    NotTelegramList,   // another schema
    Damaged,           // cut short, or pages or indexes that do not agree with their tables
    UnknownFilterAction,  // a filter whose action is none of drop, hide and tag
};

// Whether the database open on the handle, fileSize bytes, is a sound telegram list: exactly the
// three tables and the indexes idx1 to idx3 as this store creates them, idx4 optionally (files
// written before it) and idx5 optionally (a covering index that earlier versions kept in the file),
// nothing else (no trigger, no view); every page present, SQLite's quick check passed and each index
// holding exactly its table's entries, in order (StoreIndexCheck.h: what SQLite's integrity check
// finds, in linear time); and every filter of its filter table drops, hides or tags (a filter of
// another action would treat the stored telegrams otherwise than new ones). The schema is checked
// first, so a foreign database is named as such without reading all of it.
StoreFileCheck checkStoreFile(sqlite3* handle, qint64 fileSize);

}  // namespace qcl
