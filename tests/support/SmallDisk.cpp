/*
 * Gives the calling thread a private small tmpfs. It keeps a handle on the thread's current mount
 * namespace, unshares into a new one and mounts the tmpfs on a fresh temporary directory. The
 * destructor undoes these steps in reverse order, and a failed step leaves a reason in place of
 * the disk.
 */
#include "support/SmallDisk.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace talvo::test {

SmallDisk::SmallDisk(const std::string& size)
    : _path(Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString())
{
    Poco::File(_path).createDirectories();
    // Opened before unshare, so the destructor can setns back to the namespace the thread started
    // in.
    _home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (_home < 0 || ::unshare(CLONE_NEWNS) != 0) {
        _reason = std::string("no mount namespace of its own: ") + std::strerror(errno);
        return;
    }
    _entered = true;
    const std::string options = "size=" + size + ",mode=0700";
    // Making every mount private first keeps the tmpfs from propagating into the process's
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", _path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        _reason = std::string("no tmpfs: ") + std::strerror(errno);
        return;
    }
    _mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (_mounted)
        ::umount2(_path.c_str(), MNT_DETACH);
    if (_entered)
        ::setns(_home, CLONE_NEWNS);
    if (_home >= 0)
        ::close(_home);
    Poco::File(_path).remove(true);
}

void SmallDisk::fill() const
{
    const int file = ::open((_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    const std::string block(4096, 'x');
    // Writes 4096-byte blocks until write returns 0 or fails; a full tmpfs fails with ENOSPC.
    while (::write(file, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(file);
}

}  // namespace talvo::test
