// StoreFilterTable: the filter table of a store file (StoreSchema.h), which keeps a recording's
// filter list with the recording: written by the SQLite store when it closes its file, read when it
// opens one and by anything else that reads a telegram list. Used on the thread that owns the
// connection, under its owner's locking.
#pragma once

#include "filter/Filters.h"

#include <QSqlDatabase>

struct sqlite3;

namespace qcl {

// Replaces the table's rows with the list, in its order, in one transaction; failures are logged.
void writeFilterTable(QSqlDatabase& database, const Filters& filters);

// The list the table holds, in the order of its rows. A row whose expression does not parse is left
// out (files written elsewhere may hold anything there); a table that cannot be read gives an
// empty list. Never throws for what the file holds.
Filters readFilterTable(sqlite3* handle);

}  // namespace qcl
