// The SqliteRowStore's telegram-list files: opening a file on a checked private copy (with what its
// journal or write-ahead log holds), saving the store file to a file, and the recording's filter list
// kept in the file's filter table.
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "vormek/access/busmonitor/StoreFileCopy.h"
#include "vormek/access/busmonitor/StoreFilterTable.h"
#include "vormek/access/busmonitor/StoreSchema.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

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
    const FileDescriptor file(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throwUnreadable(path, std::strerror(errno));
    QByteArray header(SqliteHeader.size(), '\0');
    if (::pread(file.get(), header.data(), static_cast<std::size_t>(header.size()), 0) != header.size() ||
        header != SqliteHeader)
        throwUnreadable(path, reasonOf(StoreFileCheck::NotSqlite));
    auto copy = std::make_unique<CheckedCopy>();
    copy->path = path;
    copy->file.reset(makeTemporaryFile());
    const CopyResult copied = copyDescriptor(file.get(), copy->file->handle());
    if (copied.error != 0)
        throwUnreadable(path, std::string("it could not be copied: ") + std::strerror(copied.error));
    // The list is what SQLite reads from the file with its journal or write-ahead log: the copy's
    // connection brings them into the copy (and out of write-ahead logging) as it opens.
    SideFileCopies sideFiles(copy->file->fileName());
    const std::string sideFilesUnread = sideFiles.copyFrom(source);
    if (!sideFilesUnread.empty())
        throwUnreadable(path, sideFilesUnread);

    StoreFileCheck check = StoreFileCheck::Damaged;
    try {
        copy->connection = std::make_unique<StoreConnection>(copy->file->fileName());
        struct stat status {};
        if (::fstat(copy->file->handle(), &status) == 0)
            check = checkStoreFile(copy->connection->handle(), status.st_size);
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
    // A recording holds what went over the bus, keys included: the saved file is its owner's alone, as
    // the store's temporary files are, also where it replaces a file that others could read.
    saveFileCopy(temporaryFile->fileName(), target);
    return to;
}

void SqliteRowStore::saveFilters()
{
    writeFilterTable(database->database(), *filters());
}

}  // namespace qcl
