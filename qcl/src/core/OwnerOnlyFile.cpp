/*
 * Writes content to a file only its owner may read or write, creating or truncating it. Any
 * failure to open, narrow the rights, write or close throws a Poco::FileException that names the
 * path and the system's error text. Descriptor closes the descriptor when an exception leaves the
 * function, while the final close runs by hand after release so that its own error can be
 * reported. Empty content leaves an empty file.
 */
#include "core/OwnerOnlyFile.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qcl {

namespace {

[[noreturn]] void throwFileError(const QString& path, int error)
{
    throw Poco::FileException(fmt::format("{}: {}", path.toStdString(), std::strerror(error)));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return _fd; }
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

private:
    int _fd;
};

}  // namespace

void writeOwnerOnlyFile(const QString& path, const QByteArray& content)
{
    const QByteArray name = path.toLocal8Bit();
    // O_CLOEXEC keeps the descriptor from passing into a program started by exec.
    Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (file.get() < 0)
        throwFileError(path, errno);
    // An existing file keeps its rights through open: narrow them before the secret is written.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        throwFileError(path, errno);
    const char* data = content.constData();
    std::size_t left = static_cast<std::size_t>(content.size());
    while (left > 0) {
        // A write may store fewer bytes than asked, so the loop advances by what was written, and
        // a call interrupted by a signal is simply repeated.
        const ssize_t written = ::write(file.get(), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(path, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::close(file.release()) != 0)
        throwFileError(path, errno);
}

}  // namespace qcl
