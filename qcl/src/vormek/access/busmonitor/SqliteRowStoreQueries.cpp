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

// The statements made from a filter run on SQLite's own interface with their "?" placeholders as
// they are: Qt's driver gives each one a name of its own, which SQLite looks up among all names
// for every placeholder it reads and Qt for every value it binds, so that a filter with a long
// in-list took time with the square of the list's length.

// SQLite's statement of the text; null, with SQLite's reason, when SQLite cannot prepare it.
sqlite3_stmt* prepareStatement(sqlite3* handle, const QString& text, QString& error)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), utf8.size(), &prepared, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(prepared);
        return nullptr;
    }
    return prepared;
}

// A value as Qt's driver binds it: null as NULL, integers as integers, anything else as text.
int bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
    }
    }
}

// Prepares the statement, binds its values in order and runs it to its end; false, with SQLite's
// reason, when it could not.
bool runStatement(sqlite3* handle, const SqlCondition& statement, QString& error)
{
    sqlite3_stmt* prepared = prepareStatement(handle, statement.text, error);
    if (!prepared)
        return false;
    int result = SQLITE_OK;
    for (int index = 0; result == SQLITE_OK && index < statement.values.size(); ++index)
        result = bindValue(prepared, index + 1, statement.values[index]);
    if (result == SQLITE_OK)
        while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
        }
    if (result != SQLITE_OK && result != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(prepared);
    return result == SQLITE_OK || result == SQLITE_DONE;
}

const QString NewMarksTable = QStringLiteral("create temp table if not exists new_marks (id integer primary key, "
                                             "action integer, color, is_bold integer, is_italic integer, is_visible "
                                             "integer)");
const QString FoundTable = QStringLiteral("create temp table if not exists found_telegrams (id integer primary key)");

// The one kind of statement that the store makes from a filter: the telegrams whose property rows
// in the table meet the condition, each with the values given, into a temporary table keyed by
// telegram id, where a telegram already in it stays as it is. The condition is its whole where
// clause, so that every statement made from a filter runs a chain as long as any other does: SQLite
// adds the depth of a condition in a subquery to that of the condition that holds it.
SqlCondition gatherStatement(const QString& into, const QString& properties, const SqlCondition& condition,
                             QVariantList values)
{
    QString columns = QStringLiteral("telegram_id");
    for (int value = 0; value < values.size(); ++value)
        columns += QStringLiteral(", ?");
    values += condition.values;
    return {QStringLiteral("insert or ignore into %1 select %2 from %3 where %4")
                .arg(into, columns, properties, condition.text),
            values};
}

// Re-apply: the action and marks of the filter for every telegram that it matches and that no
// earlier filter claimed.
SqlCondition markStatement(const QString& properties, const AbstractFilter& filter)
{
    const FilterSettings& settings = filter.settings();
    return gatherStatement(QStringLiteral("temp.new_marks"), properties, filterCondition(filter, properties),
                           {settings.action, QString::fromStdString(settings.color),
                            (settings.font_style & FontStyleBold) ? 1 : 0,
                            (settings.font_style & FontStyleItalic) ? 1 : 0,
                            settings.action == FilterActionHide ? 0 : 1});
}

// Search: the telegrams that the filter matches, in force whatever its active flag (a search takes
// the filter anew from its expression); the direction's lookup then reads them.
SqlCondition foundStatement(const QString& properties, const AbstractFilter& filter)
{
    return gatherStatement(QStringLiteral("temp.found_telegrams"), properties,
                           expressionCondition(filter, properties), {});
}

// The first, previous, next or last visible row among the telegrams found, the previous and next
// one from a bound row id; the found telegrams are read in id order from the bound on, like an
// index, so that a search for a common match stops at the first visible one.
QString lookupStatement(int match)
{
    const QString found = QStringLiteral("select id, number from telegram_log where not (is_filtered = 1 and "
                                         "is_visible = 0) and id in temp.found_telegrams");
    switch (match) {
    case SearchPreviousMatch:
        return found + QStringLiteral(" and id < ? order by id desc limit 1");
    case SearchNextMatch:
        return found + QStringLiteral(" and id > ? order by id limit 1");
    case SearchLastMatch:
        return found + QStringLiteral(" order by id desc limit 1");
    default:
        return found + QStringLiteral(" order by id limit 1");
    }
}

const char* const FilterFailure = "The recording cannot be filtered with it: ";
const char* const SearchFailure = "The recording cannot be searched with it: ";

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
            QString error;
            if (!runStatement(database->handle(), markStatement(properties, *filter), error))
                logger().error(fmt::format("filterSql row failed: {}", error.toStdString()));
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

// Prepared on the scratch database for both tables that the statements may read: SQLite's refusal
// of either is the reason.
void SqliteRowStore::checkFilter(const AbstractFilter& filter)
{
    if (!checkDatabase) {
        auto scratch = std::make_unique<StoreConnection>(QStringLiteral(":memory:"));
        createTables(scratch->database());
        QString error;
        if (!execStatement(scratch->database(), NewMarksTable, error) ||
            !execStatement(scratch->database(), FoundTable, error))
            throw Poco::Exception("Unable to check a filter: " + error.toStdString(), 0);
        if (!PropertyIndex::createTable(*scratch))
            throw Poco::Exception("Unable to check a filter: the property index could not be made", 0);
        checkDatabase = std::move(scratch);
    }
    const auto prepares = [this](const SqlCondition& statement, const char* failure) {
        QString reason;
        sqlite3_stmt* prepared = prepareStatement(checkDatabase->handle(), statement.text, reason);
        if (!prepared)
            throw Poco::Exception(failure + reason.toStdString(), 0);
        sqlite3_finalize(prepared);
    };
    for (const QString& table : {QStringLiteral("telegram_prop"), PropertyIndex::Table}) {
        prepares(markStatement(table, filter), FilterFailure);
        prepares(foundStatement(table, filter), SearchFailure);
    }
}

// ---------------------------------------------------------------------------------------------
// Search

// The telegrams found are gathered afresh for each search and let go after it.
int SqliteRowStore::findFilterMatch(int row, int match, const std::string& expression)
{
    const FilterPtr filter = parseFilterExpression(expression);
    if (!database)
        return -1;
    // The table already shows the rows still queued for the writer: they are stored first, so that
    // the search finds them too.
    flush(*database);
    const std::unique_lock<std::mutex> lock = lockStore();
    std::set<std::string> keys;
    filterKeys(*filter, keys);
    const QString properties = propertyTable(keys);
    qint64 startId = 0;
    if (!rowIdAt(row, startId))
        startId = row < 0 ? 0 : std::numeric_limits<qint64>::max();
    const SqlCondition gather = foundStatement(properties, *filter);
    QVariantList bound;
    if (match == SearchPreviousMatch || match == SearchNextMatch)
        bound << startId;
    QSqlDatabase& db = database->database();
    QSqlQuery query(db);
    QString reason;
    const bool ran = query.exec(FoundTable) && query.exec(QStringLiteral("delete from temp.found_telegrams")) &&
                     runStatement(database->handle(), gather, reason) &&
                     execBound(query, lookupStatement(match), bound);
    // A search that could not run says why: "no match" would be an answer it did not have.
    if (!ran) {
        if (reason.isEmpty()) {
            const QSqlError error = query.lastError();
            reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        }
        throw Poco::Exception(SearchFailure + reason.toStdString(), 0);
    }
    qint64 id = -1;
    int number = 0;
    if (query.next()) {
        id = query.value(0).toLongLong();
        number = query.value(1).toInt();
    }
    query.finish();
    if (!query.exec(QStringLiteral("delete from temp.found_telegrams")))
        logError("Letting the telegrams found go failed: {}", query);
    if (id < 0)
        return -1;
    if (positionIsNumber)
        return std::max(number - 1, -1);
    const auto rowId = static_cast<unsigned int>(id);
    const auto found = std::lower_bound(visibleRowIds.begin(), visibleRowIds.end(), rowId);
    if (found == visibleRowIds.end() || *found != rowId)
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
