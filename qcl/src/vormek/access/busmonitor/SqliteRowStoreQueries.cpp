// The SqliteRowStore's queries: re-applying the filter list in SQL, the search, the counts and the
// reads of stored rows and their properties.
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/FilterSql.h"
#include "vormek/access/busmonitor/StoreSchema.h"
#include "vormek/access/busmonitor/StoredRows.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

const QString Visible = QStringLiteral("not (is_filtered = 1 and is_visible = 0)");

bool execBound(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

void logError(const char* text, const QSqlQuery& query)
{
    logger().error(fmt::format(fmt::runtime(text), query.lastError().text().toStdString()));
}

const QString NewMarksTable = QStringLiteral("create temp table if not exists new_marks (id integer primary key, "
                                             "action integer, color, is_bold integer, is_italic integer, is_visible "
                                             "integer)");

// Re-apply: the action and marks of one filter (five values before the condition's) for every
// telegram whose property rows in the table meet the condition and that no earlier filter claimed.
QString markStatement(const QString& properties, const QString& condition)
{
    return QStringLiteral("insert or ignore into temp.new_marks select telegram_id, ?, ?, ?, ?, ? from %1 where %2")
        .arg(properties, condition);
}

// Search: the visible rows whose property rows in the table meet the condition; the direction's
// bound and order follow.
QString searchStatement(const QString& properties, const QString& condition)
{
    return QStringLiteral("select id, number from telegram_log where %1 and id in (select telegram_id from %2 where "
                          "%3)").arg(Visible, properties, condition);
}

// The integer a one-column select gives, 0 when it gives no row, -1 when it fails.
int countOf(StoreConnection& connection, const char* sql)
{
    qint64 count = 0;
    return readFirstRow(connection, sql, {}, {&count}) == FirstRow::Failed ? -1 : static_cast<int>(count);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Re-applying filters

// The new marks are gathered first, the first matching filter's for each telegram, and only rows
// whose marks change are written: re-applying a list that changed little rewrites little of a long
// recording. A row whose is_filtered is neither 0 nor 1 (from a file written elsewhere) is never
// claimed, as before. Dropped rows and their property rows go in the same transaction.
void SqliteRowStore::clearFilterState()
{
    if (!database)
        return;
    flush(*database);
    const std::shared_ptr<const Filters> list = filters();
    const std::unique_lock<std::mutex> lock = lockStore();
    QSqlDatabase& db = database->database();
    std::set<std::string> keys;
    for (const FilterPtr& filter : *list)
        filterKeys(*filter, keys);
    const QString properties = propertyTable(keys);
    db.transaction();
    QSqlQuery query(db);
    if (!query.exec(NewMarksTable) || !query.exec(QStringLiteral("delete from temp.new_marks")))
        logError("Update rows to clear filter state failed: {}", query);
    bool anyDrop = false;
    for (const FilterPtr& filter : *list) {
        const FilterSettings& settings = filter->settings();
        if (!settings.active)
            continue;
        anyDrop = anyDrop || settings.action == FilterActionDrop;
        try {
            const SqlCondition condition = filterCondition(*filter, properties);
            QVariantList values;
            values << settings.action << QString::fromStdString(settings.color)
                   << ((settings.font_style & FontStyleBold) ? 1 : 0) << ((settings.font_style & FontStyleItalic) ? 1 : 0)
                   << (settings.action == FilterActionHide ? 0 : 1);
            values += condition.values;
            QSqlQuery statement(db);
            if (!execBound(statement, markStatement(properties, condition.text), values))
                logError("filterSql row failed: {}", statement);
        } catch (...) {
            logger().error(fmt::format("Unable to filter for expression {}", settings.expression));
        }
    }
    // Rows are reached by id from the new marks ("+" keeps idx2 out of these lookups).
    QSqlQuery statement(db);
    if (!query.exec(QStringLiteral("update telegram_log set is_filtered = 0 where is_filtered = 1 and id not in "
                                   "(select id from temp.new_marks)")))
        logError("Update rows to clear filter state failed: {}", query);
    const QString dropped = QStringLiteral("(select m.id from temp.new_marks m, telegram_log l where m.action = ? and "
                                           "l.id = m.id and +l.is_filtered in (0, 1))");
    if (anyDrop && (!propertyIndex.removeTelegrams(*database, dropped, {FilterActionDrop}) ||
                    !execBound(statement, QStringLiteral("delete from telegram_prop where telegram_id in %1").arg(dropped),
                               {FilterActionDrop}) ||
                    !execBound(statement, QStringLiteral("delete from telegram_log where id in %1").arg(dropped),
                               {FilterActionDrop})))
        logError("Deleting dropped rows failed: {}", statement);
    const QString marks = QStringLiteral("(select color, is_bold, is_italic, is_visible from temp.new_marks m where "
                                         "m.id = telegram_log.id)");
    if (!execBound(statement,
                   QStringLiteral("update telegram_log set (color, is_bold, is_italic, is_visible, is_filtered) = "
                                  "(select color, is_bold, is_italic, is_visible, 1 from temp.new_marks m where m.id = "
                                  "telegram_log.id) where id in (select id from temp.new_marks where action <> ?) and "
                                  "+is_filtered in (0, 1) and not (is_filtered = 1 and (color, is_bold, is_italic, "
                                  "is_visible) is %1)").arg(marks),
                   {FilterActionDrop}) ||
        !query.exec(QStringLiteral("delete from temp.new_marks")))
        logError("filterSql row failed: {}", statement.lastError().isValid() ? statement : query);
    query.finish();
    statement.finish();
    if (!db.commit()) {
        logger().error(fmt::format("Commit of the filter state failed: {}", db.lastError().text().toStdString()));
        db.rollback();
        propertyIndex.reset();
    } else if (anyDrop) {
        propertyIndex.deleted(*database);
    }
    computePositionMapping(*database);
}

QString SqliteRowStore::propertyTable(const std::set<std::string>& keys)
{
    // A list without a key to look for reads nothing: no index is made for it.
    if (keys.empty() || !propertyIndex.update(*database, keys))
        return QStringLiteral("telegram_prop");
    return PropertyIndex::Table;
}

void SqliteRowStore::checkFilter(const AbstractFilter& filter)
{
    const SqlCondition condition = filterCondition(filter);
    if (!checkDatabase) {
        auto scratch = std::make_unique<StoreConnection>(QStringLiteral(":memory:"));
        createTables(scratch->database());
        QString error;
        if (!execStatement(scratch->database(), NewMarksTable, error))
            throw Poco::Exception("Unable to check a filter: " + error.toStdString(), 0);
        checkDatabase = std::move(scratch);
    }
    const QString table = QStringLiteral("telegram_prop");
    for (const QString& sql : {markStatement(table, condition.text), searchStatement(table, condition.text)}) {
        const QByteArray text = sql.toUtf8();
        sqlite3* handle = checkDatabase->handle();
        sqlite3_stmt* statement = nullptr;
        const int result = sqlite3_prepare_v2(handle, text.constData(), text.size(), &statement, nullptr);
        const std::string reason = sqlite3_errmsg(handle);
        sqlite3_finalize(statement);
        if (result != SQLITE_OK)
            throw Poco::Exception("The recording cannot be searched or filtered with it: " + reason, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Search

int SqliteRowStore::findFilterMatch(int row, int match, const std::string& expression)
{
    const FilterPtr filter = parseFilterExpression(expression);
    checkFilter(*filter);  // a filter the store cannot run throws its reason before anything is written
    if (!database)
        return -1;
    // The table already shows the rows still queued for the writer: they are stored first, so that
    // the search finds them too.
    flush(*database);
    const std::unique_lock<std::mutex> lock = lockStore();
    std::set<std::string> keys;
    filterKeys(*filter, keys);
    const QString properties = propertyTable(keys);
    const SqlCondition condition = filterCondition(*filter, properties);
    qint64 startId = 0;
    if (!rowIdAt(row, startId))
        startId = row < 0 ? 0 : std::numeric_limits<qint64>::max();

    QString sql = searchStatement(properties, condition.text);
    QVariantList values = condition.values;
    switch (match) {
    case SearchPreviousMatch:
        sql += QStringLiteral(" and id < ? order by id desc limit 1");
        values << startId;
        break;
    case SearchNextMatch:
        sql += QStringLiteral(" and id > ? order by id limit 1");
        values << startId;
        break;
    case SearchLastMatch:
        sql += QStringLiteral(" order by id desc limit 1");
        break;
    default:
        sql += QStringLiteral(" order by id limit 1");
        break;
    }
    QSqlQuery query(database->database());
    if (!execBound(query, sql, values)) {
        logError("Search failed: {}", query);
        return -1;
    }
    if (!query.next())
        return -1;
    if (positionIsNumber)
        return std::max(query.value(1).toInt() - 1, -1);
    const auto id = static_cast<unsigned int>(query.value(0).toLongLong());
    const auto found = std::lower_bound(visibleRowIds.begin(), visibleRowIds.end(), id);
    if (found == visibleRowIds.end() || *found != id)
        return -1;
    return static_cast<int>(found - visibleRowIds.begin());
}

// ---------------------------------------------------------------------------------------------
// Counts

int SqliteRowStore::storedRowCount()
{
    const std::unique_lock<std::mutex> lock = lockStore();
    return database ? countOf(*database, "select count (*) from telegram_log") : 0;
}

int SqliteRowStore::visibleRowCount()
{
    const std::unique_lock<std::mutex> lock = lockStore();
    if (!database)
        return 0;
    if (!positionIsNumber)
        return static_cast<int>(visibleRowIds.size());
    return countOf(*database, "select count (*) from telegram_log");
}

int SqliteRowStore::lastStoredNumber()
{
    const std::unique_lock<std::mutex> lock = lockStore();
    return database ? countOf(*database, "select number from telegram_log order by id desc limit 1") : 0;
}

void SqliteRowStore::propertyKeys(std::vector<std::string>& keys)
{
    const std::unique_lock<std::mutex> lock = lockStore();
    if (!database)
        return;
    QSqlQuery query(database->database());
    if (!query.exec(QStringLiteral("SELECT DISTINCT attr from telegram_prop")))
        return;
    while (query.next())
        keys.push_back(query.value(0).toString().toStdString());
}

// ---------------------------------------------------------------------------------------------
// Reads

RowPtr SqliteRowStore::readRow(int position)
{
    return readRows(position, 1).front();
}

// The rows' properties are read under the same hold of the store as the rows: a table that shows
// rows from the file while the writer stores a long recording waits for the writer once per block,
// not once per row.
std::vector<RowPtr> SqliteRowStore::readRows(int first, int count)
{
    std::vector<RowPtr> rows(static_cast<std::size_t>(std::max(count, 0)));
    const std::unique_lock<std::mutex> lock = lockStore();
    if (!database || first < 0 || count <= 0)
        return rows;
    const ReadTransaction transaction(database->handle());
    std::vector<qint64> ids(rows.size());
    if (positionIsNumber) {
        RowReader query(*database, "select %1 from telegram_log where number >= ? and number < ? order by number",
                        {static_cast<qint64>(first) + 1, static_cast<qint64>(first) + 1 + count});
        while (query.next()) {
            const qint64 index = query.number() - 1 - first;
            if (index >= 0 && index < count && !rows[static_cast<std::size_t>(index)]) {
                rows[static_cast<std::size_t>(index)] = query.row();
                ids[static_cast<std::size_t>(index)] = query.id();
            }
        }
    } else if (static_cast<std::size_t>(first) < visibleRowIds.size()) {
        const std::size_t end =
            std::min(visibleRowIds.size(), static_cast<std::size_t>(first) + static_cast<std::size_t>(count));
        RowReader query(*database, "select %1 from telegram_log where id >= ? and id <= ? order by id",
                        {static_cast<qint64>(visibleRowIds[static_cast<std::size_t>(first)]),
                         static_cast<qint64>(visibleRowIds[end - 1])});
        // The visible rows between the first and the last wanted rowid are exactly the wanted ones.
        auto wanted = visibleRowIds.begin() + first;
        const auto last = visibleRowIds.begin() + static_cast<std::ptrdiff_t>(end);
        while (wanted != last && query.next()) {
            const auto id = static_cast<unsigned int>(query.id());
            while (wanted != last && *wanted < id)
                ++wanted;
            if (wanted != last && *wanted == id) {
                const auto index = static_cast<std::size_t>(wanted - visibleRowIds.begin() - first);
                rows[index] = query.row();
                ids[index] = id;
                ++wanted;
            }
        }
    }
    readBlockProperties(*database, ids, rows);
    return rows;
}

void SqliteRowStore::readRowProperties(int position, vormek::utility::PropertyCollection& out)
{
    const std::unique_lock<std::mutex> lock = lockStore();
    fillRowProperties(position, out);
}

void SqliteRowStore::fillRowProperties(int position, vormek::utility::PropertyCollection& out)
{
    if (position < 0 || !database)
        return;
    if (positionIsNumber) {
        PropertyReader(*database, PropertiesOfNumber).read(static_cast<qint64>(position) + 1, out);
    } else if (static_cast<std::size_t>(position) < visibleRowIds.size()) {
        PropertyReader(*database, PropertiesOfId).read(visibleRowIds[static_cast<std::size_t>(position)], out);
    }
}

}  // namespace qcl
