#include "vormek/access/busmonitor/StoredRows.h"

#include <QString>
#include <sqlite3.h>

#include <string>

namespace qcl {

namespace {

const char* const RowColumns =
    "id, number, protocol, message_code, interface, service, source_address, destination_address, control, "
    "priority, routing_count, tpci, sequence_no, apci, al_data, additional_info, ll_ack, direction, start_item, "
    "number_of_items, telegram_string, timestamp, color, is_bold, is_italic, is_visible, is_filtered";

sqlite3_stmt* prepare(sqlite3* handle, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (handle && sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return statement;
}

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
{
    std::string sql(selectFormat);
    const std::size_t columns = sql.find("%1");
    if (columns != std::string::npos)
        sql.replace(columns, 2, RowColumns);
    _statement = prepare(handle, sql);
    int index = 1;
    for (const qint64 value : values)
        sqlite3_bind_int64(_statement, index++, value);
}

RowReader::~RowReader()
{
    sqlite3_finalize(_statement);
}

bool RowReader::next()
{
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
    if (handle && sqlite3_get_autocommit(handle) && sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr) == SQLITE_OK)
        _handle = handle;
}

ReadTransaction::~ReadTransaction()
{
    // A transaction left open would keep the file's lock and so every later write of the writer out.
    if (_handle && sqlite3_exec(_handle, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(_handle, "rollback", nullptr, nullptr, nullptr);
}

const char* const PropertiesOfId = "select attr, val from telegram_prop where telegram_id = ? order by id";
const char* const PropertiesOfNumber =
    "select attr, val from telegram_prop where telegram_id = (select id from telegram_log where number = ?) order by id";

PropertyReader::PropertyReader(sqlite3* handle, const char* sql) : _statement(prepare(handle, sql)) {}

PropertyReader::~PropertyReader()
{
    sqlite3_finalize(_statement);
}

void PropertyReader::read(qint64 key, vormek::utility::PropertyCollection& out)
{
    if (!_statement)
        return;
    sqlite3_bind_int64(_statement, 1, key);
    while (sqlite3_step(_statement) == SQLITE_ROW)
        out.setProperty(storedText(_statement, 0), storedText(_statement, 1));
    sqlite3_reset(_statement);
}

}  // namespace qcl
