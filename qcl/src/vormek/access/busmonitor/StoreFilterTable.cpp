/*
 * Writes and reads a store file's filter table. The writer goes through Qt's SQL layer: it deletes
 * every row and inserts one per filter, in list order, inside one transaction. The reader steps a
 * raw SQLite statement in id order and rebuilds each filter by parsing its stored expression and
 * attaching the stored settings. The user_id column carries the settings' type field in both
 * directions.
 */
#include "vormek/access/busmonitor/StoreFilterTable.h"

#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/StoredRows.h"

#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <fmt/format.h>
#include <sqlite3.h>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    // Looked up once, on first use; it shares the SqliteRowStore logger's name, so these messages
    // appear with the store's own.
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

}  // namespace

void writeFilterTable(QSqlDatabase& database, const Filters& filters)
{
    // Prepared once and bound again for each filter. The id is NULL so SQLite assigns ascending
    // rowids, and readFilterTable's "order by id" then returns the list in the order written here.
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("insert into filter ( id, active, action, font_style, user_id, name, color, "
                                  "expression ) VALUES ( NULL, ?, ?, ?, ?, ?, ?, ? )"));
    // The delete and the inserts share one transaction so a reader sees either the old rows or the
    // new ones. A failed statement is only logged; the loop goes on and the commit still runs.
    database.transaction();
    QSqlQuery clear(database);
    if (!clear.exec(QStringLiteral("delete from filter")))
        logger().error(fmt::format("Delete from filter failed: {}", clear.lastError().text().toStdString()));
    for (const FilterPtr& filter : filters) {
        const FilterSettings& settings = filter->settings();
        // The binding order must match the placeholders: active, action, font_style, user_id (from
        // type), name, color, expression.
        insert.addBindValue(settings.active ? 1 : 0);
        insert.addBindValue(settings.action);
        insert.addBindValue(settings.font_style);
        insert.addBindValue(settings.type);
        insert.addBindValue(QString::fromStdString(settings.name));
        insert.addBindValue(QString::fromStdString(settings.color));
        insert.addBindValue(QString::fromStdString(settings.expression));
        if (!insert.exec())
            logger().error(fmt::format("Write filter row failed: {}", insert.lastError().text().toStdString()));
    }
    // Ends the prepared query's active state so no statement is still running when the transaction
    // commits.
    insert.finish();
    database.commit();
}

Filters readFilterTable(sqlite3* handle)
{
    Filters loaded;
    sqlite3_stmt* query = nullptr;
    // A null handle or a failed prepare, for example a file without a filter table, gives the
    // empty list. Finalizing a null statement does nothing.
    if (!handle || sqlite3_prepare_v2(handle,
                                      "select active, action, font_style, user_id, name, color, expression from "
                                      "filter order by id",
                                      -1, &query, nullptr) != SQLITE_OK) {
        sqlite3_finalize(query);
        return loaded;
    }
    // The loop stops at the first result that is not a row, so an error part way through returns
    // the filters read so far.
    while (sqlite3_step(query) == SQLITE_ROW) {
        try {
            FilterSettings settings;
            settings.active = sqlite3_column_int64(query, 0) != 0;
            settings.action = sqlite3_column_int(query, 1);
            settings.font_style = sqlite3_column_int(query, 2);
            settings.type = sqlite3_column_int(query, 3);
            settings.name = storedText(query, 4);
            settings.color = storedText(query, 5);
            settings.expression = storedText(query, 6);
            FilterPtr filter = parseFilterExpression(settings.expression);
            // The parsed filter gets the stored columns as its settings, so name, colour, action
            // and style come from the row.
            filter->setSettings(settings);
            loaded.add(filter);
        } catch (...) {
            // A row whose expression does not parse is left out; the others load.
        }
    }
    sqlite3_finalize(query);
    return loaded;
}

}  // namespace qcl
