#include "app/device/OwnerFiles.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

// The name of a file while it is written, beside the one it becomes (mkostemp's six letters end it).
const char* const PartName = ".certificate-XXXXXX";

[[noreturn]] void throwNotWritten(const std::string& path, int error)
{
    throw Poco::CreateFileException(path, std::strerror(error));
}

std::string folderOf(const std::string& path)
{
    const std::string folder = Poco::Path(path).parent().toString();
    return folder.empty() ? "." : folder;
}

// Writes all of the text into the open file, puts it on the disk and closes it; the error of the
// first step that failed, 0 when all went in.
int writeSyncAndClose(int file, const std::string& text)
{
    std::size_t written = 0;
    if (const int error = writeAll(file, text, written)) {
        ::close(file);
        return error;
    }
    if (::fsync(file) != 0) {
        const int error = errno;
        ::close(file);
        return error;
    }
    return ::close(file) == 0 ? 0 : errno;
}

// The file a path names: a symbolic link there followed to its end; the path itself when nothing
// is there yet.
std::string finalPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

void makeOwnerFolder(const std::string& path)
{
    Poco::Path folder(path);
    folder.makeDirectory();
    std::string made = folder.isAbsolute() ? "/" : "";
    for (int depth = 0; depth < folder.depth(); ++depth) {
        made += folder[depth] + "/";
        if (::mkdir(made.c_str(), 0700) == 0) {
            if (const int error = syncFolderOf(made.substr(0, made.size() - 1)))
                throwNotWritten(path, error);
        } else if (errno != EEXIST) {
            throwNotWritten(path, errno);
        }
    }
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        throwNotWritten(path, errno);
    if (!S_ISDIR(status.st_mode))
        throwNotWritten(path, ENOTDIR);
}

void writeOwnerFile(const std::string& path, const std::string& text)
{
    const std::string target = finalPath(path);
    std::string part = Poco::Path(folderOf(target)).makeDirectory().setFileName(PartName).toString();
    const int file = ::mkostemp(part.data(), O_CLOEXEC);
    if (file < 0)
        throwNotWritten(path, errno);
    int error = writeSyncAndClose(file, text);
    if (error == 0 && ::rename(part.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.c_str());
        throwNotWritten(path, error);
    }
    if (const int synced = syncFolderOf(target))
        throwNotWritten(path, synced);
}

int writeAll(int file, const std::string& bytes, std::size_t& written)
{
    written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

int syncFolderOf(const std::string& path)
{
    const int handle = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    const int error = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return error;
}

}  // namespace talvo
