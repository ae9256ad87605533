#include "vormek/access/busmonitor/StoreSchema.h"

#include "vormek/access/busmonitor/StoreConnection.h"

#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <fmt/format.h>

#include <map>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

struct SchemaEntry {
    const char* type;
    const char* name;
    const char* sql;
    const char* failure;
    bool optional;  // files written without it still open
};

const SchemaEntry Schema[] = {
    {"table", "telegram_log",
     "create table telegram_log (id integer primary key, number integer, protocol varchar(32), message_code "
     "varchar(32), interface varchar(32), service varchar(32), source_address varchar(32), destination_address "
     "varchar(32), control varchar(32), priority varchar(32), routing_count varchar(32), tpci varchar(32), "
     "sequence_no varchar(32), apci varchar(32), al_data varchar(32), additional_info varchar(32), ll_ack "
     "varchar(32), direction varchar(32), start_item integer, number_of_items integer, telegram_string "
     "varchar(32), timestamp integer, color varchar(32), is_bold integer, is_italic integer, is_visible integer, "
     "is_filtered integer)",
     "Create table telegram_log failed: {}", false},
    {"table", "telegram_prop",
     "create table telegram_prop (id integer primary key, telegram_id integer, attr varchar(64), val "
     "varchar(128), FOREIGN KEY(telegram_id) REFERENCES telegram_log(id) ON DELETE CASCADE)",
     "Create table telegram_prop failed: {}", false},
    {"table", "filter",
     "create table filter (id integer primary key, active integer, action integer, font_style integer, user_id "
     "integer, name varchar(32), color varchar(32), expression varchar(32))",
     "Create table filter failed: {}", false},
    {"index", "idx1", "CREATE INDEX idx1 ON telegram_log(number)", "Create index idx1 failed: {}", false},
    {"index", "idx2", "CREATE INDEX idx2 ON telegram_log(is_filtered)", "Create index idx2 failed: {}", false},
    {"index", "idx3", "CREATE INDEX idx3 ON telegram_prop(attr)", "Create index idx3 failed: {}", false},
    {"index", "idx4", "CREATE INDEX idx4 ON telegram_prop(telegram_id)", "Create index idx4 failed: {}", true},
    // Covers re-applying and searching filters: a key's property rows with their texts and telegram
    // ids, read from the index alone instead of one table lookup per property row.
    {"index", "idx5", "CREATE INDEX idx5 ON telegram_prop(attr, val, telegram_id)", "Create index idx5 failed: {}",
     true},
};

bool passesQuickCheck(QSqlDatabase& database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return false;
    return query.value(0).toString() == QLatin1String("ok") && !query.next();
}

}  // namespace

void createTables(QSqlDatabase& database)
{
    for (const SchemaEntry& entry : Schema) {
        QString error;
        if (!execStatement(database, QString::fromLatin1(entry.sql), error))
            logger().error(fmt::format(fmt::runtime(entry.failure), error.toStdString()));
    }
}

bool hasStoreSchema(QSqlDatabase& database)
{
    if (!passesQuickCheck(database))
        return false;
    std::map<QString, const SchemaEntry*> expected;
    for (const SchemaEntry& entry : Schema)
        expected[QString::fromLatin1(entry.name)] = &entry;

    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("select type, name, sql from sqlite_master")))
        return false;
    while (query.next()) {
        const auto found = expected.find(query.value(1).toString());
        if (found == expected.end() || query.value(0).toString() != QLatin1String(found->second->type) ||
            // SQLite keeps the statement as written, its leading keywords in upper case.
            query.value(2).toString().compare(QLatin1String(found->second->sql), Qt::CaseInsensitive) != 0)
            return false;
        expected.erase(found);
    }
    if (query.lastError().isValid())
        return false;
    for (const SchemaEntry& entry : Schema)
        if (entry.optional)
            expected.erase(QString::fromLatin1(entry.name));
    return expected.empty();
}

}  // namespace qcl
