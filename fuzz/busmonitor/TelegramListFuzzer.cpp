// Telegram-list files from outside, read with the store's own reading parts on an in-memory copy of
// the bytes, without a store (no file, no working copy, no writer thread), so that a run sees many
// inputs: whatever the bytes, the file check either refuses them or passes them, and a list that
// passes gives its filter list and its rows with their properties, each row's column texts and field
// tree made (the tree may refuse with a POCO exception), and each filter's SQL form runs over the
// properties with the store's filter functions. Inputs as for fuzz_telegram_list_store
// (TelegramListInputs.h), which opens the same files in the store and searches and re-applies
// filters there.
#include "TelegramListInputs.h"
#include "vormek/access/busmonitor/FilterSql.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/StoreConnection.h"
#include "vormek/access/busmonitor/StoreFilterFunctions.h"
#include "vormek/access/busmonitor/StoreFilterTable.h"
#include "vormek/access/busmonitor/StoreSchema.h"
#include "vormek/access/busmonitor/StoredRows.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// One in-memory database for the whole run, set up as the store sets up its connections (the filter
// functions, and no function that a schema names is trusted), which each input's bytes replace.
struct Fixture {
    QByteArray valid;
    sqlite3* connection = nullptr;
    QByteArray current;  // the bytes the connection reads from
};

Fixture* fixture = nullptr;

sqlite3* openMemoryConnection()
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK ||
        !qcl::addFilterFunctions(handle))
        std::abort();
    return handle;
}

// Runs the filter's SQL form with its values bound as the store's queries bind them.
void match(sqlite3* handle, const qcl::AbstractFilter& filter)
{
    const qcl::SqlCondition subquery = qcl::filterSubquery(filter);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, subquery.text.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        int index = 1;
        for (const QVariant& value : subquery.values) {
            if (value.type() == QVariant::String)
                sqlite3_bind_text(statement, index++, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(statement, index++, value.toLongLong());
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
}

void readList(sqlite3* handle)
{
    const qcl::Filters filters = qcl::readFilterTable(handle);
    {
        qcl::RowReader rows(handle, "select %1 from telegram_log order by id limit 4096", {});
        qcl::PropertyReader properties(handle, qcl::PropertiesOfId);
        while (rows.next()) {
            const qcl::RowPtr row = rows.row();
            properties.read(rows.id(), row->properties);
            describeStoredRow(*row);
        }
    }
    for (const qcl::FilterPtr& filter : filters) {
        try {
            match(handle, *filter);
        } catch (const Poco::Exception&) {
            // A filter without an SQL form.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    for (const char* name : {"qcl.filter.Filter", "qcl.vormek.access.busmonitor.SqliteRowStore",
                             "qcl.vormek.access.busmonitor.RowStore", "qcl.TelegramInterpreter"})
        Poco::Logger::get(name).setLevel(Poco::Message::PRIO_FATAL);
    fixture = new Fixture;
    // Few rows: each input describes every row of the list. Its file goes with its folder once the
    // bytes are read.
    const QTemporaryDir dir;
    qcl::SqliteRowStore store;
    store.create();
    fixture->valid = makeValidTelegramList(store, dir.filePath(QStringLiteral("valid.qtlg")), 4);
    store.close();
    fixture->connection = openMemoryConnection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes = telegramListBytes(fixture->valid, data, size);
    if (sqlite3_deserialize(fixture->connection, "main", reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                            bytes.size(), SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        std::abort();
    // The connection has let go of the previous input's bytes.
    fixture->current.swap(bytes);
    if (qcl::checkStoreFile(fixture->connection, fixture->current.size()) == qcl::StoreFileCheck::Sound)
        readList(fixture->connection);
    return 0;
}
