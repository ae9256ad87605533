/*
 * Registers two SQL scalar functions on a raw SQLite connection that wrap the in-memory filter
 * rules, so a condition evaluated in SQL gives the same answer as the filters give in memory. Each
 * function turns its SQLite arguments into std::string, calls the shared rule, and turns a NULL
 * argument into a NULL result. Any C++ exception becomes SQLite's out-of-memory error.
 */
#include "vormek/access/busmonitor/StoreFilterFunctions.h"

#include "filter/FilterValue.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace qcl {

namespace {

std::string valueText(sqlite3_value* value)
{
    // sqlite3_value_text is called before sqlite3_value_bytes so the count is that of the UTF-8
    // text just produced; a null pointer gives the empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// filter_integer(val): the integer the in-memory filters read from the text, or NULL.
void filterIntegerFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    try {
        std::int32_t value = 0;
        // NULL is tested first because valueText would turn it into the empty text; a NULL column
        // stays NULL instead of being judged as "".
        if (sqlite3_value_type(arguments[0]) != SQLITE_NULL && filterInteger(valueText(arguments[0]), value))
            sqlite3_result_int(context, value);
        else
            sqlite3_result_null(context);
    } catch (...) {
        // An exception must not pass through SQLite's C callback; reporting no memory ends the
        // statement with an error instead.
        sqlite3_result_error_nomem(context);
    }
}

// filter_like(val, pattern): 1 when the text matches the pattern by the filters' like rule.
void filterLikeFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    try {
        if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL)
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, filterLike(valueText(arguments[0]), valueText(arguments[1])) ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

bool addFilterFunctions(sqlite3* handle)
{
    if (!handle)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // The second registration runs only if the first succeeded, and both must succeed.
    // SQLITE_DIRECTONLY allows the functions only in top-level SQL, not from a file's triggers or
    // views.
    return sqlite3_create_function_v2(handle, "filter_integer", 1, flags, nullptr, filterIntegerFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle, "filter_like", 2, flags, nullptr, filterLikeFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

}  // namespace qcl
