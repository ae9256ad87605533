/*
 * Reads telegram rows and their properties from the store. RowReader runs a select whose %1 is
 * replaced by the 27 row columns. Its statement is either prepared for itself and finalized at the
 * end, or borrowed from the connection's kept statements and only reset. PropertyReader does the
 * same for a telegram's attr/val rows. readFirstRow reads one row of integers into given places.
 * readBlockProperties fills a block's properties either by one lookup per telegram or by one run
 * along the property rowids. ReadTransaction holds a group of reads in one transaction.
 */
#include "vormek/access/busmonitor/StoredRows.h"

#include "vormek/access/busmonitor/StoreConnection.h"

#include <QString>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>

namespace qcl {

namespace {

// row() reads these by position: id 0, number 1, texts 2 to 20, timestamp 21, color 22 and the
// flags 23 to 26.
const char* const RowColumns =
    "id, number, protocol, message_code, interface, service, source_address, destination_address, control, "
    "priority, routing_count, tpci, sequence_no, apci, al_data, additional_info, ll_ack, direction, start_item, "
    "number_of_items, telegram_string, timestamp, color, is_bold, is_italic, is_visible, is_filtered";

sqlite3_stmt* prepare(sqlite3* handle, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // A null handle or a failed prepare gives a null statement; a partly prepared one is finalized
    // first.
    if (handle && sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return statement;
}

std::string rowSelect(const char* selectFormat)
{
    std::string sql(selectFormat);
    // Only the first %1 is replaced; a format without one is used unchanged.
    const std::size_t columns = sql.find("%1");
    if (columns != std::string::npos)
        sql.replace(columns, 2, RowColumns);
    return sql;
}

// Ends a use of a statement a connection keeps (none where it could not be prepared): reset, its
// values unbound.
void endUse(sqlite3_stmt* statement)
{
    if (!statement)
        return;
    // The reset rewinds the statement and the bindings are cleared, so the next user starts at the
    // first row with every parameter NULL.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// One use of a statement a connection keeps, ended as it goes.
class KeptUse {
public:
    explicit KeptUse(sqlite3_stmt* statement) : _statement(statement) {}
    KeptUse(const KeptUse&) = delete;
    KeptUse& operator=(const KeptUse&) = delete;
    ~KeptUse() { endUse(_statement); }

private:
    sqlite3_stmt* _statement;
};

QString textOf(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

}  // namespace

std::string storedText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

RowReader::RowReader(sqlite3* handle, const char* selectFormat, std::initializer_list<qint64> values)
    : _statement(prepare(handle, rowSelect(selectFormat)))
{
    bind(values);
}

RowReader::RowReader(StoreConnection& connection, const char* selectFormat, std::initializer_list<qint64> values)
    : _statement(connection.keptStatement(rowSelect(selectFormat))), _kept(true)
{
    bind(values);
}

void RowReader::bind(std::initializer_list<qint64> values)
{
    // Parameters are bound from 1, in the order the values are given.
    int index = 1;
    for (const qint64 value : values)
        sqlite3_bind_int64(_statement, index++, value);
}

RowReader::~RowReader()
{
    // A kept statement belongs to the connection and is only reset; one prepared here is
    // finalized.
    if (_kept)
        endUse(_statement);
    else
        sqlite3_finalize(_statement);
}

bool RowReader::next()
{
    // False at the end of the rows, on an error, or with no statement; callers cannot tell these
    // apart.
    return _statement && sqlite3_step(_statement) == SQLITE_ROW;
}

qint64 RowReader::id() const
{
    return sqlite3_column_int64(_statement, 0);
}

qint64 RowReader::number() const
{
    return sqlite3_column_int64(_statement, 1);
}

RowPtr RowReader::row() const
{
    auto row = std::make_shared<Row>();
    row->number = sqlite3_column_int(_statement, 1);
    QString* texts[] = {&row->protocol, &row->message_code, &row->interface, &row->service, &row->source_address,
                        &row->destination_address, &row->control, &row->priority, &row->routing_count, &row->tpci,
                        &row->sequence_no, &row->apci, &row->al_data, &row->additional_info, &row->ll_ack,
                        &row->direction, &row->start_item, &row->number_of_items, &row->telegram_string};
    // The texts are read from column 2 onward in the array's order, which must match RowColumns;
    // start_item and number_of_items arrive as text.
    int column = 2;
    for (QString* text : texts)
        *text = textOf(_statement, column++);
    row->timestamp = sqlite3_column_int64(_statement, 21);
    row->color = textOf(_statement, 22);
    row->is_bold = sqlite3_column_int64(_statement, 23) != 0;
    row->is_italic = sqlite3_column_int64(_statement, 24) != 0;
    row->is_visible = sqlite3_column_int64(_statement, 25) != 0;
    row->is_filtered = sqlite3_column_int64(_statement, 26) != 0;
    return row;
}

ReadTransaction::ReadTransaction(sqlite3* handle)
{
    // The transaction begins only when none is open. Inside an outer transaction _handle stays
    // null, the destructor does nothing, and the outer one stays in charge.
    if (handle && sqlite3_get_autocommit(handle) && sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr) == SQLITE_OK)
        _handle = handle;
}

ReadTransaction::~ReadTransaction()
{
    // A transaction left open would keep the file's lock and so every later write of the writer out.
    if (_handle && sqlite3_exec(_handle, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(_handle, "rollback", nullptr, nullptr, nullptr);
}

// Both statements order by id, so properties come back in the order their rows were inserted;
// PropertiesOfNumber finds the telegram by its number.
const char* const PropertiesOfId = "select attr, val from telegram_prop where telegram_id = ? order by id";
const char* const PropertiesOfNumber =
    "select attr, val from telegram_prop where telegram_id = (select id from telegram_log where number = ?) order by id";

PropertyReader::PropertyReader(sqlite3* handle, const char* sql) : _statement(prepare(handle, sql)) {}

PropertyReader::PropertyReader(StoreConnection& connection, const char* sql)
    : _statement(connection.keptStatement(sql)), _kept(true)
{
}

PropertyReader::~PropertyReader()
{
    if (_kept)
        endUse(_statement);
    else
        sqlite3_finalize(_statement);
}

void PropertyReader::read(qint64 key, vormek::utility::PropertyCollection& out)
{
    if (!_statement)
        return;
    // The key replaces the earlier binding, and the reset afterwards lets the same reader serve
    // the next key.
    sqlite3_bind_int64(_statement, 1, key);
    while (sqlite3_step(_statement) == SQLITE_ROW)
        out.setProperty(storedText(_statement, 0), storedText(_statement, 1));
    sqlite3_reset(_statement);
}

FirstRow readFirstRow(StoreConnection& connection, const char* sql, std::initializer_list<qint64> values,
                      std::initializer_list<qint64*> columns)
{
    sqlite3_stmt* statement = connection.keptStatement(sql);
    if (!statement)
        return FirstRow::Failed;
    // The guard resets the kept statement on every return path, including a failure after the
    // step.
    const KeptUse use(statement);
    int index = 1;
    for (const qint64 value : values)
        sqlite3_bind_int64(statement, index++, value);
    const int step = sqlite3_step(statement);
    if (step != SQLITE_ROW)
        return step == SQLITE_DONE ? FirstRow::None : FirstRow::Failed;
    int column = 0;
    // The places are filled from column 0 in the order given; columns beyond them are ignored.
    for (qint64* place : columns)
        *place = sqlite3_column_int64(statement, column++);
    return FirstRow::Read;
}

namespace {

// A run along the rowids may pass this many property rows of telegrams outside the block for each
// one it keeps before a lookup per telegram is cheaper.
constexpr qint64 StrayRowsPerKept = 1;

struct PropertySpan {
    qint64 first = 0;
    qint64 last = -1;
    qint64 count = 0;
};

// A count of 0 where the telegrams have no property rows or the span could not be read.
PropertySpan propertySpan(StoreConnection& connection, qint64 lowest, qint64 highest)
{
    PropertySpan span;
    // The result is ignored: on failure the span keeps its count of 0. With no matching rows the
    // aggregates read as 0, so the count stays 0 too.
    readFirstRow(connection, "select min(id), max(id), count(*) from telegram_prop where telegram_id between ? and ?",
                 {lowest, highest}, {&span.first, &span.last, &span.count});
    return span;
}

}  // namespace

void readBlockProperties(StoreConnection& connection, const std::vector<qint64>& ids, const std::vector<RowPtr>& rows)
{
    std::vector<std::pair<qint64, Row*>> wanted;
    // Rows and ids are paired by position up to the shorter vector; empty row pointers are
    // skipped.
    for (std::size_t index = 0; index < rows.size() && index < ids.size(); ++index)
        if (rows[index])
            wanted.emplace_back(ids[index], rows[index].get());
    if (wanted.empty())
        return;
    // Sorting by id gives the lowest and highest ids for the span and lets lower_bound find
    // telegrams below.
    std::sort(wanted.begin(), wanted.end());
    const PropertySpan span = propertySpan(connection, wanted.front().first, wanted.back().first);
    if (span.count == 0)
        return;
    // Example: 10 property rows spread over rowids 100 to 129 give a width of 30, more than 10 × 2
    // = 20, so each telegram is looked up. Over rowids 100 to 115, a width of 16, one run reads
    // them all.
    if (span.last - span.first + 1 > span.count * (1 + StrayRowsPerKept)) {
        PropertyReader reader(connection, PropertiesOfId);
        for (const auto& [id, row] : wanted)
            reader.read(id, row->properties);
        return;
    }
    sqlite3_stmt* statement =
        connection.keptStatement("select telegram_id, attr, val from telegram_prop where id between ? and ? order by id");
    if (!statement)
        return;
    const KeptUse use(statement);
    sqlite3_bind_int64(statement, 1, span.first);
    sqlite3_bind_int64(statement, 2, span.last);
    auto current = wanted.end();
    // current caches the telegram last matched, so consecutive rows of one telegram skip the
    // search; rows of telegrams outside the block are passed over.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const qint64 telegram = sqlite3_column_int64(statement, 0);
        if (current == wanted.end() || current->first != telegram) {
            current = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(telegram, static_cast<Row*>(nullptr)));
            if (current == wanted.end() || current->first != telegram) {
                current = wanted.end();
                continue;
            }
        }
        current->second->properties.setProperty(storedText(statement, 1), storedText(statement, 2));
    }
}

}  // namespace qcl
