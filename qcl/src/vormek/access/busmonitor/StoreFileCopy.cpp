#include "vormek/access/busmonitor/StoreFileCopy.h"

#include "core/Progress.h"

#include <Poco/Exception.h>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qcl {

namespace {

// Bytes the kernel copies in one call, and the buffer of a copy by reads and writes: small enough
// to report progress often, large enough to cost few calls.
constexpr std::size_t KernelChunk = 8 * 1024 * 1024;
constexpr std::size_t BufferSize = 1024 * 1024;
// A link to a link ... is followed this deep at most.
constexpr int MostLinks = 128;

qint64 sizeOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<qint64>(status.st_size) : 0;
}

// The rest of the copy by reads and writes.
CopyResult copyByBuffer(int from, int to, CopyResult result, qint64 total)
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
    CopyResult result;
    // Whatever the kernel refuses (another file system, a file it cannot copy) goes by reads and
    // writes, which also tell which side failed and why.
    for (;;) {
        reportProgress(result.bytes, total);
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, KernelChunk, 0);
        if (copied > 0) {
            // A copy bound for the disk goes there as it is made, not all at its end.
            if (toDisk)
                ::sync_file_range(to, 0, 0, SYNC_FILE_RANGE_WRITE);
            result.bytes += copied;
            continue;
        }
        if (copied == 0)
            return result;
        if (errno != EINTR)
            return copyByBuffer(from, to, result, total);
    }
}

void saveFileCopy(const QString& source, const QString& target)
{
    const QByteArray finalName = QFile::encodeName(finalTarget(target));
    // An existing file that may not be written is not replaced either.
    if (::access(finalName.constData(), F_OK) == 0 && ::access(finalName.constData(), W_OK) != 0)
        throwNotWritten(target, std::strerror(errno));
    FileDescriptor from(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0)
        throwNotWritten(target, std::string("the recording cannot be read: ") + std::strerror(errno));
    QByteArray copyName = finalName + ".XXXXXX";
    FileDescriptor to(::mkostemp(copyName.data(), O_CLOEXEC));  // 0600
    if (to.get() < 0)
        throwNotWritten(target, std::strerror(errno));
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
}

}  // namespace qcl
