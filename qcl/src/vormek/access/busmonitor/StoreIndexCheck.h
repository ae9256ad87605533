// StoreIndexCheck: whether every index of a store file holds exactly the entries of its table, in the
// index's order: what SQLite's integrity check finds by looking each row up in each index (N log N
// and a read of an index page for each), here in one pass over each table and one over each index.
// Each pass folds the entries (the indexed values and the rowid) into a sum of 64-bit hashes; a
// table's and its index's must agree, and the pass over an index also holds each entry against the
// one before it (SQLite's order of values, texts by their bytes). Meant after SQLite's quick check,
// which checks the rest of what the integrity check does (pages, records, the order of rowids). The
// thread that owns the connection; no state.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace qcl {

struct StoreIndex {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
};

// False when an index differs from its table, is out of order, or a pass fails.
bool indexesMatchTables(sqlite3* handle, const std::vector<StoreIndex>& indexes);

}  // namespace qcl
