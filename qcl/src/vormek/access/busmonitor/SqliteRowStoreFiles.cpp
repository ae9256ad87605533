// The SqliteRowStore's telegram-list files: opening a file on a checked private copy, saving the
// store file to a file, and the recording's filter list kept in the file's filter table.
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "vormek/access/busmonitor/StoreFilterTable.h"
#include "vormek/access/busmonitor/StoreSchema.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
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
    case StoreFileCheck::UnknownFilterAction:
        return "its filter table holds an action this program does not know";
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

void SqliteRowStore::checkFile(const std::string& path)
{
    checkedCopy.reset();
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
    auto copy = std::make_unique<CheckedCopy>();
    copy->path = path;
    copy->file.reset(makeTemporaryFile());
    qint64 size = 0;
    if (!copyContent(file, *copy->file, &size)) {
        const QString reason =
            copy->file->error() != QFileDevice::NoError ? copy->file->errorString() : file.errorString();
        throwUnreadable(path, "it could not be copied: " + reason.toStdString());
    }
    file.close();

    StoreFileCheck check = StoreFileCheck::Damaged;
    try {
        copy->connection = std::make_unique<StoreConnection>(copy->file->fileName());
        check = checkStoreFile(copy->connection->handle(), size);
    } catch (const Poco::Exception&) {
        // SQLite refused even the connection's settings: a header it cannot use.
    }
    if (check != StoreFileCheck::Sound)
        throwUnreadable(path, reasonOf(check));
    // The list is re-applied to the file's rows as it is to the rows recorded on: a filter that the
    // store cannot run would lose the marks that it gave them.
    copy->filters = readFilterTable(copy->connection->handle());
    try {
        checkFilterList(copy->filters);
    } catch (const Poco::Exception& e) {
        throwUnreadable(path, e.message());
    }
    checkedCopy = std::move(copy);
}

std::string SqliteRowStore::openFile(const std::string& path)
{
    if (!checkedCopy || checkedCopy->path != path)
        throw Poco::IllegalStateException("No checked copy of " + path);
    const std::unique_ptr<CheckedCopy> copy = std::move(checkedCopy);
    // The previous store file stays until the copy is open with its writer.
    QTemporaryFile* previous = temporaryFile;
    temporaryFile = copy->file.get();
    try {
        propertyIndex.reset();
        database = std::move(copy->connection);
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
        writtenCount = lastStoredNumber();
        startWriter();
        setFilters(copy->filters, false);
    } catch (...) {
        database.reset();
        temporaryFile = previous;
        throw;
    }
    copy->file.release();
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
    // Written beside the target and renamed over it, so a failed copy leaves an old file whole. A
    // recording holds what went over the bus, keys included: the file is its owner's alone, as the
    // store's temporary files are, also where it replaces a file that others could read, and before
    // a byte of it is written.
    QFile source(temporaryFile->fileName());
    QSaveFile saved(target);
    if (!source.open(QIODevice::ReadOnly) || !saved.open(QIODevice::WriteOnly) ||
        !saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !copyContent(source, saved) ||
        !saved.commit()) {
        const QString reason = saved.errorString().isEmpty() ? source.errorString() : saved.errorString();
        throw Poco::WriteFileException(to, reason.toStdString());
    }
    return to;
}

void SqliteRowStore::saveFilters()
{
    writeFilterTable(database->database(), *filters());
}

}  // namespace qcl
