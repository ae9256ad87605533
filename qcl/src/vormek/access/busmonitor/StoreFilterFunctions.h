// StoreFilterFunctions: the SQL functions that the store's filter conditions call (FilterSql.h),
// filter_integer(val) and filter_like(val, pattern), by the rules of filter/FilterValue.h, so that a
// telegram matches the same filters in SQL as in memory. They need SQLite and those rules alone
// (FilterValueRules.cpp), neither Qt nor the SDK: a module of them can also be loaded into the
// sqlite3 program. Any thread; no state.
#pragma once

struct sqlite3;

namespace qcl {

// Adds the filter functions to a connection of SQLite's own; false when SQLite refused them.
bool addFilterFunctions(sqlite3* handle);

}  // namespace qcl
