#include "vormek/access/busmonitor/StoreFileCopy.h"

#include "core/Progress.h"

#include <Poco/Exception.h>
#include <QFile>
#include <QFileInfo>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qcl {

namespace {

// Bytes the kernel copies in one call, and the buffer of a copy by reads and writes: small enough
// to report progress often, large enough to cost few calls.
constexpr std::size_t KernelChunk = 8 * 1024 * 1024;
constexpr std::size_t BufferSize = 1024 * 1024;
// A copy bound for the disk holds at most this many of its bytes in memory that are not yet written.
constexpr qint64 UnwrittenBound = 64 * 1024 * 1024;
// A link to a link ... is followed this deep at most.
constexpr int MostLinks = 128;
// A Save's copy is named after its target: the target's name, this mark and mkostemp's six letters
// or digits.
const QByteArray CopyMark(".saving-");
constexpr int CopyLetters = 6;
// What SQLite keeps beside a database file, named by the file's name and these endings.
const char* const RollbackJournal = "-journal";
const char* const WriteAheadLog = "-wal";
const char* const WriteAheadLogIndex = "-shm";

qint64 sizeOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<qint64>(status.st_size) : 0;
}

// Sends a copy bound for the disk there as it is made: each piece starts on its way as soon as it is
// copied, that piece alone, and the copy waits until what lies more than UnwrittenBound behind its
// end is written. So the copy and its progress keep pace with the disk, the final sync has at most
// that much left to write, and a Save of gigabytes holds no more than that in memory unwritten
// instead of filling the share that the system lets wait for the disk, which would hold up every
// other program's writes. A copy that is not bound for the disk, or a file that cannot be written
// out piecewise, is left to the system.
class DiskPacing
{
public:
    DiskPacing(int to, bool toDisk) : _to(to), _end(toDisk ? ::lseek(to, 0, SEEK_CUR) : -1), _written(_end) {}

    // After the next length bytes were copied: 0, or the errno of a write to the disk that failed.
    int copied(qint64 length)
    {
        if (_end < 0)
            return 0;
        const qint64 start = _end;
        _end += length;
        if (::sync_file_range(_to, start, length, SYNC_FILE_RANGE_WRITE) != 0)
            return stoppedBy(errno);
        const qint64 behind = _end - UnwrittenBound;
        if (behind <= _written)
            return 0;
        // The wait takes a failed write's error away from the final sync: it is told here.
        if (::sync_file_range(_to, _written, behind - _written,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return stoppedBy(errno);
        _written = behind;
        return 0;
    }

private:
    // A file that cannot be written out piecewise is no failure: the pacing stops.
    int stoppedBy(int error)
    {
        _end = -1;
        return error == EINVAL || error == ESPIPE || error == ENOSYS ? 0 : error;
    }

    int _to;
    qint64 _end;      // the copy's end in the file; negative: no pacing
    qint64 _written;  // up to where the copy is known to be written
};

// The rest of the copy by reads and writes.
CopyResult copyByBuffer(int from, int to, CopyResult result, qint64 total, DiskPacing& pacing)
{
    std::vector<char> buffer(BufferSize);
    for (;;) {
        reportProgress(result.bytes, total);
        const ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read == 0)
            return result;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return {errno, true, result.bytes};
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t count = ::write(to, buffer.data() + written, static_cast<std::size_t>(read - written));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return {errno, false, result.bytes};
            }
            written += count;
            result.bytes += count;
        }
        if (const int error = pacing.copied(read))
            return {error, false, result.bytes};
    }
}

// The file a path names, a symbolic link followed to its end.
QString finalTarget(const QString& path)
{
    QFileInfo file(path);
    int depth = MostLinks;
    while (file.isSymLink() && --depth > 0)
        file.setFile(file.symLinkTarget());
    return depth > 0 ? file.filePath() : path;
}

[[noreturn]] void throwNotWritten(const QString& target, const std::string& reason)
{
    throw Poco::WriteFileException(target.toStdString(), reason);
}

bool isCopyName(const char* name, const QByteArray& targetName)
{
    const QByteArray prefix = targetName + CopyMark;
    if (std::strlen(name) != static_cast<std::size_t>(prefix.size() + CopyLetters) ||
        std::strncmp(name, prefix.constData(), static_cast<std::size_t>(prefix.size())) != 0)
        return false;
    const char* letters = name + prefix.size();
    return std::all_of(letters, letters + CopyLetters, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Whether the status is that of a copy that a Save of this user made: a plain file with no other
// name, its owner's alone.
bool isSavesCopy(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0600 &&
        status.st_nlink == 1;
}

// Removes the copies of Saves to the target that were ended before they renamed their copy (the
// program killed, the machine stopped): the target's name and the mark, files that a Save of this
// user makes, and no Save holding them (each holds its copy locked until the rename). Anything else
// in the folder stays, whatever its name; what cannot be removed stays too.
void removeLeftoverCopies(int folder, const QByteArray& targetName)
{
    std::vector<QByteArray> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(listing))
        if (isCopyName(entry->d_name, targetName))
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const QByteArray& name : names) {
        struct stat named {};
        if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !isSavesCopy(named))
            continue;
        const FileDescriptor copy(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (copy.get() < 0 || ::fstat(copy.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino || ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlinkat(folder, name.constData(), 0);
    }
}

// The reason a file beside the telegram list cannot be copied beside its copy, or the empty text.
std::string copySideFile(const QByteArray& from, const QByteArray& to, const char* what)
{
    const auto unreadable = [&](int error) {
        return fmt::format("its {} {} cannot be read: {}", what, from.constData(), std::strerror(error));
    };
    const auto notCopied = [&](int error) {
        return fmt::format("its {} could not be copied: {}", what, std::strerror(error));
    };
    const FileDescriptor source(::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0)
        return errno == ENOENT ? std::string() : unreadable(errno);
    struct stat status {};
    if (::fstat(source.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        return std::string();  // nothing in it for SQLite
    FileDescriptor copy(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.get() < 0)
        return notCopied(errno);
    const CopyResult copied = copyDescriptor(source.get(), copy.get());
    if (copied.error != 0)
        return copied.reading ? unreadable(copied.error) : notCopied(copied.error);
    if (const int error = copy.close())
        return notCopied(error);
    return std::string();
}

}  // namespace

FileDescriptor::~FileDescriptor()
{
    if (_fd >= 0)
        ::close(_fd);
}

int FileDescriptor::close()
{
    const int fd = _fd;
    _fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

CopyResult copyDescriptor(int from, int to, bool toDisk)
{
    const qint64 total = sizeOf(from);
    DiskPacing pacing(to, toDisk);
    CopyResult result;
    // Whatever the kernel refuses (another file system, a file it cannot copy) goes by reads and
    // writes, which also tell which side failed and why.
    for (;;) {
        reportProgress(result.bytes, total);
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, KernelChunk, 0);
        if (copied > 0) {
            result.bytes += copied;
            if (const int error = pacing.copied(copied))
                return {error, false, result.bytes};
            continue;
        }
        if (copied == 0)
            return result;
        if (errno != EINTR)
            return copyByBuffer(from, to, result, total, pacing);
    }
}

void saveFileCopy(const QString& source, const QString& target)
{
    const QFileInfo finalFile(finalTarget(target));
    const QByteArray finalName = QFile::encodeName(finalFile.filePath());
    // An existing file that may not be written is not replaced either.
    if (::access(finalName.constData(), F_OK) == 0 && ::access(finalName.constData(), W_OK) != 0)
        throwNotWritten(target, std::strerror(errno));
    FileDescriptor from(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0)
        throwNotWritten(target, std::string("the recording cannot be read: ") + std::strerror(errno));
    const FileDescriptor folder(
        ::open(QFile::encodeName(finalFile.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throwNotWritten(target, std::strerror(errno));
    const QByteArray targetName = QFile::encodeName(finalFile.fileName());
    removeLeftoverCopies(folder.get(), targetName);
    QByteArray copyName = finalName + CopyMark + QByteArray(CopyLetters, 'X');
    FileDescriptor to(::mkostemp(copyName.data(), O_CLOEXEC));  // 0600
    if (to.get() < 0)
        throwNotWritten(target, std::strerror(errno));
    // Held through the rename on a descriptor of its own, so that the copy's close does not end it:
    // the lock tells another Save to this target that the copy is not left over.
    const FileDescriptor lock(::fcntl(to.get(), F_DUPFD_CLOEXEC, 0));
    if (lock.get() >= 0)
        ::flock(lock.get(), LOCK_EX | LOCK_NB);
    const auto fail = [&](const std::string& reason) {
        ::unlink(copyName.constData());
        throwNotWritten(target, reason);
    };
    const CopyResult copy = copyDescriptor(from.get(), to.get(), true);
    if (copy.error != 0)
        fail(copy.reading ? std::string("the recording cannot be read: ") + std::strerror(copy.error)
                          : std::strerror(copy.error));
    // A file system that cannot sync has nothing to sync.
    if (::fdatasync(to.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail(std::strerror(errno));
    if (const int error = to.close())
        fail(std::strerror(error));
    if (::rename(copyName.constData(), finalName.constData()) != 0)
        fail(std::strerror(errno));
    // The new name reaches the disk with the folder.
    if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        throwNotWritten(target, std::string("the file is in place, but its folder could not be synced, so that after "
                                            "a power loss the earlier file may be back: ") +
                                    std::strerror(errno));
}

SideFileCopies::SideFileCopies(const QString& copy) : _copy(QFile::encodeName(copy)) {}

SideFileCopies::~SideFileCopies()
{
    for (const char* ending : {RollbackJournal, WriteAheadLog, WriteAheadLogIndex})
        ::unlink((_copy + ending).constData());
}

std::string SideFileCopies::copyFrom(const QString& file)
{
    // SQLite names them after the file that a symbolic link leads to.
    const QString resolved = QFileInfo(file).canonicalFilePath();
    const QByteArray name = QFile::encodeName(resolved.isEmpty() ? file : resolved);
    for (const auto& [ending, what] : {std::pair{RollbackJournal, "rollback journal"}, std::pair{WriteAheadLog, "write-ahead log"}}) {
        const std::string reason = copySideFile(name + ending, _copy + ending, what);
        if (!reason.empty())
            return reason;
    }
    return std::string();
}

}  // namespace qcl
