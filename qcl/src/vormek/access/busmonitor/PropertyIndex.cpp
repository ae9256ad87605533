#include "vormek/access/busmonitor/PropertyIndex.h"

#include "vormek/access/busmonitor/StoreConnection.h"
#include "vormek/access/busmonitor/StoredRows.h"

#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <fmt/format.h>

#include <algorithm>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

bool run(QSqlQuery& query, const QString& sql, const QVariantList& values = {})
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// The highest property row id stored, 0 when there is none; negative when it cannot be read.
qint64 highestPropertyId(StoreConnection& connection)
{
    qint64 highest = 0;
    if (readFirstRow(connection, "select coalesce(max(id), 0) from telegram_prop", {}, {&highest}) != FirstRow::Read)
        return -1;
    return highest;
}

}  // namespace

const QString PropertyIndex::Table = QStringLiteral("temp.prop_index");

bool PropertyIndex::createTable(StoreConnection& connection)
{
    QSqlQuery query(connection.database());
    return run(query, QStringLiteral("drop table if exists temp.prop_index")) &&
           run(query, QStringLiteral("create temp table prop_index (attr varchar(64), val varchar(128), telegram_id "
                                     "integer, primary key (attr, val, telegram_id)) without rowid"));
}

bool PropertyIndex::update(StoreConnection& connection, const std::set<std::string>& keys)
{
    // Rows whose key, text or telegram are missing match no filter and are left out.
    if (_indexedUpTo < 0) {
        _keys.clear();
        if (!createTable(connection))
            return false;
        _indexedUpTo = 0;
    }
    const qint64 upTo = highestPropertyId(connection);
    std::set<std::string> added;
    for (const std::string& key : keys)
        if (!_keys.count(key))
            added.insert(key);
    // The rows stored since of the keys held, then every row of the keys asked for the first time.
    if (upTo < 0 || (upTo > _indexedUpTo && !takeIn(connection, _keys, _indexedUpTo, upTo)) ||
        !takeIn(connection, added, -1, upTo)) {
        _indexedUpTo = -1;
        return false;
    }
    _indexedUpTo = upTo;
    _keys.insert(added.begin(), added.end());
    return true;
}

bool PropertyIndex::takeIn(StoreConnection& connection, const std::set<std::string>& keys, qint64 after, qint64 upTo)
{
    if (keys.empty())
        return true;
    QVariantList keyValues;
    QStringList marks;
    for (const std::string& key : keys) {
        keyValues << QString::fromStdString(key);
        marks << QStringLiteral("?");
    }
    // The rows stored since are found by their ids ("+" keeps idx3 out). The rows of keys asked for
    // the first time are found through idx3, all keys' rowids first, so that the table is read in one
    // pass in rowid order rather than once for each key.
    QString rows;
    QVariantList values;
    if (after < 0) {
        rows = QStringLiteral("id in (select rowid from telegram_prop where attr in (%1) and rowid <= ?)");
        values = keyValues;
        values << upTo;
    } else {
        rows = QStringLiteral("id > ? and id <= ? and +attr in (%1)");
        values << after << upTo;
        values += keyValues;
    }
    QSqlQuery query(connection.database());
    if (run(query,
            QStringLiteral("insert or ignore into temp.prop_index select attr, val, telegram_id from telegram_prop "
                           "where %1 order by attr, val, telegram_id")
                .arg(rows.arg(marks.join(QStringLiteral(", ")))),
            values))
        return true;
    logger().error(fmt::format("Indexing the stored properties failed: {}", query.lastError().text().toStdString()));
    return false;
}

bool PropertyIndex::removeTelegrams(StoreConnection& connection, const QString& ids, const QVariantList& values)
{
    if (_indexedUpTo < 0)
        return true;
    QSqlQuery query(connection.database());
    if (run(query,
            QStringLiteral("delete from temp.prop_index where (attr, val, telegram_id) in (select attr, val, "
                           "telegram_id from telegram_prop where telegram_id in %1)").arg(ids),
            values))
        return true;
    _indexedUpTo = -1;
    return false;
}

void PropertyIndex::deleted(StoreConnection& connection)
{
    if (_indexedUpTo < 0)
        return;
    // Without AUTOINCREMENT the next property row takes the highest id left plus one, which may
    // lie below the last one indexed.
    const qint64 highest = highestPropertyId(connection);
    _indexedUpTo = highest < 0 ? -1 : std::min(_indexedUpTo, highest);
}

void PropertyIndex::reset()
{
    _indexedUpTo = -1;
    _keys.clear();
}

}  // namespace qcl
