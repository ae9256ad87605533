/*
 * Checks indexes against their tables with a temporary aggregate, store_entries, that folds each
 * entry (its indexed values and the rowid) into a sum of 64-bit hashes. indexesMatchTables groups
 * the indexes by table. For each table it runs one NOT INDEXED scan that yields the count and one
 * fold per index. Then it runs one INDEXED BY scan per index, whose fold also checks each entry
 * against the one before it. Counts and sums must agree, and an ordered fold must not be NULL. The
 * aggregate is removed from the connection before returning.
 */
#include "vormek/access/busmonitor/StoreIndexCheck.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qcl {

namespace {

// One indexed value, kept for the order of the next entry; its buffer is reused.
struct Value {
    // Only the field that matches type holds a meaningful value; bytes holds text or blob
    // contents.
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

const char* bytesOf(sqlite3_value* value, int type)
{
    return type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(value))
                               : static_cast<const char*>(sqlite3_value_blob(value));
}

void read(sqlite3_value* value, Value& into)
{
    into.type = sqlite3_value_type(value);
    // The string is cleared, not replaced, so the reused buffer keeps its capacity from row to
    // row; a null data pointer, as for a zero-length blob, leaves it empty.
    into.bytes.clear();
    if (into.type == SQLITE_INTEGER) {
        into.integer = sqlite3_value_int64(value);
    } else if (into.type == SQLITE_FLOAT) {
        into.real = sqlite3_value_double(value);
    } else if (into.type != SQLITE_NULL) {
        const char* data = bytesOf(value, into.type);
        if (data)
            into.bytes.assign(data, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    }
}

// SQLite's classes of values in their order: NULL, numbers, texts, blobs.
int classOf(int type)
{
    switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
    }
}

// Below 0, 0 or above 0 as a sorts before, with or after b (texts and blobs by their bytes).
int compare(const Value& a, const Value& b)
{
    const int classA = classOf(a.type);
    const int classB = classOf(b.type);
    if (classA != classB)
        return classA < classB ? -1 : 1;
    if (classA == 0)
        return 0;
    if (classA == 1) {
        // Integers and reals form one class and are compared by value after widening, so 3 and 3.0
        // compare equal and 2 sorts before 2.5.
        const long double x = a.type == SQLITE_INTEGER ? static_cast<long double>(a.integer) : a.real;
        const long double y = b.type == SQLITE_INTEGER ? static_cast<long double>(b.integer) : b.real;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Texts and blobs are compared by raw bytes, a shorter prefix first: "ab" before "abc", and
    // "abd" after both.
    const int shared = std::memcmp(a.bytes.data(), b.bytes.data(), std::min(a.bytes.size(), b.bytes.size()));
    if (shared != 0)
        return shared;
    return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
}

// A fixed bit mixer applied between fields, so each value's position in the chain changes the
// result.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The value's hash, chained to the seed: its type and its content.
std::uint64_t hashOf(sqlite3_value* value, std::uint64_t seed)
{
    const int type = sqlite3_value_type(value);
    // The type is mixed in first, so the integer 1, the real 1.0 and the text "1" hash
    // differently.
    std::uint64_t hash = mix(seed ^ static_cast<std::uint64_t>(type));
    if (type == SQLITE_INTEGER)
        return mix(hash ^ static_cast<std::uint64_t>(sqlite3_value_int64(value)));
    if (type == SQLITE_FLOAT) {
        const double real = sqlite3_value_double(value);
        std::uint64_t bits = 0;
        // A real is hashed by its bit pattern; both passes read the same stored value, so equal
        // entries give equal bits.
        std::memcpy(&bits, &real, sizeof bits);
        return mix(hash ^ bits);
    }
    if (type == SQLITE_NULL)
        return hash;
    const char* data = bytesOf(value, type);
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
    // Each byte is folded in turn, and the length is mixed in at the end, so a text and a longer
    // one with the same leading bytes differ.
    for (std::size_t i = 0; data && i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ULL;
    return mix(hash ^ length);
}

// The fold of one pass: the sum of the entries' hashes and, over an index, whether each entry came
// after the one before it.
struct Fold {
    // The sum wraps modulo 2^64, and addition does not depend on order. A table scan in rowid
    // order and an index scan in index order therefore give the same sum for the same entries.
    std::uint64_t sum = 0;
    bool ordered = true;
    bool any = false;
    std::vector<Value> previous;
    std::vector<Value> current;
};

// store_entries(ordered, value..., rowid): folds one entry.
void foldStep(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    // The aggregate context holds only a pointer, which SQLite zeroes on the first call. The Fold
    // is allocated on the first step and freed in foldFinal. A failed allocation, or no value
    // besides the flag, reports no memory.
    auto** slot = static_cast<Fold**>(sqlite3_aggregate_context(context, sizeof(Fold*)));
    if (slot && !*slot)
        *slot = new (std::nothrow) Fold;
    if (!slot || !*slot || count < 2) {
        sqlite3_result_error_nomem(context);
        return;
    }
    Fold& fold = **slot;
    std::uint64_t hash = 0;
    // Argument 0 is the ordered flag; the chain runs over the indexed values and then the rowid.
    for (int i = 1; i < count; ++i)
        hash = hashOf(arguments[i], hash);
    fold.sum += hash;
    // The table pass passes 0: there only the sum counts, and no values are kept.
    if (sqlite3_value_int(arguments[0]) == 0)
        return;
    try {
        // current is sized to the values plus the rowid. The swap at the end makes it the next
        // row's previous, so the buffers are reused.
        fold.current.resize(static_cast<std::size_t>(count - 1));
        for (int i = 1; i < count; ++i)
            read(arguments[i], fold.current[static_cast<std::size_t>(i - 1)]);
        if (fold.any) {
            int order = 0;
            // Indexed values are compared column by column up to the first difference; the last
            // element, the rowid, is left out here.
            for (std::size_t i = 0; i + 1 < fold.current.size() && order == 0; ++i)
                order = compare(fold.previous[i], fold.current[i]);
            // Entries with equal values follow their rowids, each once.
            if (order > 0 || (order == 0 && compare(fold.previous.back(), fold.current.back()) >= 0))
                fold.ordered = false;
        }
        fold.previous.swap(fold.current);
        fold.any = true;
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

// The sum, or NULL for an index out of order.
void foldFinal(sqlite3_context* context)
{
    // Size 0 does not allocate: with no rows the slot is empty, fold is null, and the result is 0.
    // The unique_ptr frees the Fold allocated by foldStep.
    auto** slot = static_cast<Fold**>(sqlite3_aggregate_context(context, 0));
    const std::unique_ptr<Fold> fold(slot ? *slot : nullptr);
    if (fold && !fold->ordered)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, fold ? static_cast<sqlite3_int64>(fold->sum) : 0);
}

// The single row of the statement, its columns as texts (NULL as "null"); false when it fails.
bool firstRow(sqlite3* handle, const std::string& sql, std::vector<std::string>& columns)
{
    sqlite3_stmt* statement = nullptr;
    // The statement must give exactly one row: the second step has to report SQLITE_DONE.
    bool read = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW;
    if (read) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // NULL becomes "null", which the integer texts of counts and sums can never equal, so
            // an unordered fold is recognisable.
            columns.push_back(text ? text : "null");
        }
        read = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    return read;
}

std::string entryArguments(const StoreIndex& index, bool ordered)
{
    // Example: an ordered call for an index on (attr, val, telegram_id) gives "1, attr, val,
    // telegram_id, rowid".
    std::string arguments = ordered ? "1" : "0";
    for (const std::string& column : index.columns)
        arguments += ", " + column;
    return arguments + ", rowid";
}

}  // namespace

bool indexesMatchTables(sqlite3* handle, const std::vector<StoreIndex>& indexes)
{
    // A variable argument count (-1) serves indexes of any width; direct-only keeps it out of
    // anything the file's schema could run.
    if (sqlite3_create_function_v2(handle, "store_entries", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                   foldStep, foldFinal, nullptr) != SQLITE_OK)
        return false;
    // Grouping by table name lets each table be scanned once, however many indexes it has.
    std::map<std::string, std::vector<const StoreIndex*>> byTable;
    for (const StoreIndex& index : indexes)
        byTable[index.table].push_back(&index);
    bool match = true;
    for (const auto& [table, tableIndexes] : byTable) {
        // One pass over the table for all its indexes, then one over each index.
        std::string sql = "select count(*)";
        for (const StoreIndex* index : tableIndexes)
            sql += ", store_entries(" + entryArguments(*index, false) + ")";
        std::vector<std::string> tableFolds;
        // "not indexed" makes SQLite read the table itself, so no index shapes this side of the
        // comparison.
        if (!firstRow(handle, sql + " from " + table + " not indexed", tableFolds)) {
            match = false;
            break;
        }
        for (std::size_t i = 0; i < tableIndexes.size() && match; ++i) {
            std::vector<std::string> indexFold;
            // Column 0 of both results is the count; index i's table fold is column i + 1 of the
            // table pass.
            match = firstRow(handle,
                             "select count(*), store_entries(" + entryArguments(*tableIndexes[i], true) + ") from " +
                                 table + " indexed by " + tableIndexes[i]->name,
                             indexFold) &&
                    indexFold[0] == tableFolds[0] && indexFold[1] != "null" && indexFold[1] == tableFolds[i + 1];
        }
        if (!match)
            break;
    }
    // Registering the name with no callbacks removes the function, so store_entries does not stay
    // on the connection.
    sqlite3_create_function_v2(handle, "store_entries", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    return match;
}

}  // namespace qcl
