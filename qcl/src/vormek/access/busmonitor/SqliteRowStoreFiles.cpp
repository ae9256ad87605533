// The SqliteRowStore's telegram-list files: opening a file on a checked private copy, saving the
// store file to a file, and the filter table that keeps the recording's filter list.
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/StoreSchema.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>
#include <fmt/format.h>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

constexpr qint64 CopyChunk = 64 * 1024;

[[noreturn]] void throwUnreadable(const std::string& path)
{
    throw Poco::Exception("Unable to read database " + path, 0);
}

// Copies every byte of the source file into the open target; false when a read or write fails.
bool copyContent(QFile& source, QFileDevice& target)
{
    QByteArray chunk;
    while (!(chunk = source.read(CopyChunk)).isEmpty())
        if (target.write(chunk) != chunk.size())
            return false;
    return source.error() == QFileDevice::NoError && target.flush();
}

bool isSameFile(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

}  // namespace

std::string SqliteRowStore::openFile(const std::string& path)
{
    const QString source = QString::fromStdString(path);
    QFile file(source);
    if (path.empty() || !QFileInfo(source).isFile() || !file.open(QIODevice::ReadOnly))
        throwUnreadable(path);
    QTemporaryFile* copy = makeTemporaryFile();
    if (!copyContent(file, *copy)) {
        delete copy;
        throwUnreadable(path);
    }
    file.close();

    // The previous store file stays until the copy is known to be a telegram list.
    QTemporaryFile* previous = temporaryFile;
    temporaryFile = copy;
    try {
        openDatabase();
        QSqlDatabase& db = database->database();
        if (!hasStoreSchema(db))
            throwUnreadable(path);
        QString error;
        if (!execStatement(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx4 ON telegram_prop(telegram_id)"), error))
            logger().error(fmt::format("Create index idx4 failed: {}", error.toStdString()));
        {
            std::lock_guard<std::mutex> lock(storeMutex);
            computePositionMapping();
        }
        const Filters loaded = loadFilters();
        writtenCount = lastStoredNumber();
        startWriter();
        setFilters(loaded, false);
    } catch (...) {
        database.reset();
        temporaryFile = previous;
        delete copy;
        throwUnreadable(path);
    }
    delete previous;
    return path;
}

std::string SqliteRowStore::copyTo(const std::string&, const std::string& to)
{
    if (!temporaryFile)
        throw Poco::Exception("Empty temporary store", 0);
    const QString target = QString::fromStdString(to);
    if (isSameFile(temporaryFile->fileName(), target))
        return to;
    // Written beside the target and renamed over it, so a failed copy leaves an old file whole.
    QFile source(temporaryFile->fileName());
    QSaveFile saved(target);
    if (!source.open(QIODevice::ReadOnly) || !saved.open(QIODevice::WriteOnly) || !copyContent(source, saved) ||
        !saved.commit()) {
        const QString reason = saved.errorString().isEmpty() ? source.errorString() : saved.errorString();
        throw Poco::WriteFileException(to, reason.toStdString());
    }
    return to;
}

void SqliteRowStore::saveFilters()
{
    QSqlDatabase& db = database->database();
    const std::shared_ptr<const Filters> list = filters();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into filter ( id, active, action, font_style, user_id, name, color, "
                                  "expression ) VALUES ( NULL, ?, ?, ?, ?, ?, ?, ? )"));
    db.transaction();
    QSqlQuery clear(db);
    if (!clear.exec(QStringLiteral("delete from filter")))
        logger().error(fmt::format("Delete from filter failed: {}", clear.lastError().text().toStdString()));
    for (const FilterPtr& filter : *list) {
        const FilterSettings& settings = filter->settings();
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
    insert.finish();
    db.commit();
}

Filters SqliteRowStore::loadFilters()
{
    Filters loaded;
    std::lock_guard<std::mutex> lock(storeMutex);
    QSqlQuery query(database->database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "select active, action, font_style, user_id, name, color, expression from filter order by id")))
        return loaded;
    while (query.next()) {
        try {
            FilterSettings settings;
            settings.active = query.value(0).toLongLong() != 0;
            settings.action = query.value(1).toInt();
            settings.font_style = query.value(2).toInt();
            settings.type = query.value(3).toInt();
            settings.name = query.value(4).toString().toStdString();
            settings.color = query.value(5).toString().toStdString();
            settings.expression = query.value(6).toString().toStdString();
            FilterPtr filter = parseFilterExpression(settings.expression);
            filter->setSettings(settings);
            loaded.add(filter);
        } catch (...) {
            // A row whose expression does not parse is left out; the others load.
        }
    }
    return loaded;
}

}  // namespace qcl
