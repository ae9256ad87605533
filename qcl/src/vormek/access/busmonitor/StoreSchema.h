// StoreSchema: the tables and indexes of a bus-monitor store file, which is also the format of a
// saved telegram list: telegram_log (one row per telegram), telegram_prop (its described
// properties as texts) and filter (the recording's filter list), with five indexes. The SQLite store
// creates them in every new file and checks them in every file it opens. Called under the store's
// own locking, on the thread that owns the connection.
#pragma once

#include <QSqlDatabase>

namespace qcl {

// Runs the eight statements in order; each failure is logged and the next statement runs.
void createTables(QSqlDatabase& database);

// True when the file passes SQLite's quick check and holds exactly the three tables and the
// indexes idx1 to idx3 as this store creates them, idx4 and idx5 optionally (files written before
// them), and nothing else (no trigger, no view).
bool hasStoreSchema(QSqlDatabase& database);

}  // namespace qcl
