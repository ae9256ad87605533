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

// Every file SQLite takes for a database starts with these 16 bytes.
const QByteArray SqliteHeader("SQLite format 3", 16);

[[noreturn]] void throwUnreadable(const std::string& path, const std::string& reason)
{
    throw Poco::Exception(fmt::format("Unable to read database {}: {}", path, reason), 0);
}

const char* reasonOf(StoreFileCheck check)
{
    switch (check) {
    case StoreFileCheck::NotSqlite:
        return "the file is not an SQLite database";
    case StoreFileCheck::NotTelegramList:
        return "the file is not a telegram list (its tables differ)";
    default:
        return "the file is damaged";
    }
}

// Copies every byte of the source file into the open target; false when a read or write fails.
bool copyContent(QFile& source, QFileDevice& target, qint64* copied = nullptr)
{
    QByteArray chunk;
    qint64 total = 0;
    while (!(chunk = source.read(CopyChunk)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return false;
        total += chunk.size();
    }
    if (copied)
        *copied = total;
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
    const QFileInfo info(source);
    if (path.empty() || !info.exists())
        throwUnreadable(path, "the file does not exist");
    if (!info.isFile())
        throwUnreadable(path, "it is not a file");
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throwUnreadable(path, file.errorString().toStdString());
    if (file.peek(SqliteHeader.size()) != SqliteHeader)
        throwUnreadable(path, reasonOf(StoreFileCheck::NotSqlite));
    QTemporaryFile* copy = makeTemporaryFile();
    qint64 size = 0;
    if (!copyContent(file, *copy, &size)) {
        const QString reason = copy->error() != QFileDevice::NoError ? copy->errorString() : file.errorString();
        delete copy;
        throwUnreadable(path, "it could not be copied: " + reason.toStdString());
    }
    file.close();

    // The previous store file stays until the copy is known to be a telegram list.
    QTemporaryFile* previous = temporaryFile;
    temporaryFile = copy;
    try {
        StoreFileCheck check = StoreFileCheck::Damaged;
        try {
            openDatabase();
            check = checkStoreFile(*database, size);
        } catch (const Poco::Exception&) {
            // SQLite refused even the connection's settings: a header it cannot use.
        }
        if (check != StoreFileCheck::Sound)
            throwUnreadable(path, reasonOf(check));
        QSqlDatabase& db = database->database();
        QString error;
        if (!execStatement(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx4 ON telegram_prop(telegram_id)"), error))
            logger().error(fmt::format("Create index idx4 failed: {}", error.toStdString()));
        // Saved copies hold the seven statements of the format alone.
        if (!execStatement(db, QStringLiteral("DROP INDEX IF EXISTS idx5"), error))
            logger().error(fmt::format("Drop index idx5 failed: {}", error.toStdString()));
        {
            const std::unique_lock<std::mutex> lock = lockStore();
            computePositionMapping(*database);
        }
        const Filters loaded = loadFilters();
        writtenCount = lastStoredNumber();
        startWriter();
        setFilters(loaded, false);
    } catch (...) {
        database.reset();
        temporaryFile = previous;
        delete copy;
        throw;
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
    const std::unique_lock<std::mutex> lock = lockStore();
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
