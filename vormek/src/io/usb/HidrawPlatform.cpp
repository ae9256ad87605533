/*
 * Keeps one process-wide HidrawPlatform behind a mutex: readers get a copy, setHidrawPlatform
 * replaces it whole, and node opens go through its opener or fall back to open(2).
 */
#include "io/usb/HidrawPlatform.h"

#include <fcntl.h>

#include <mutex>

namespace vormek::io::usb {

namespace {

std::mutex& platformLock()
{
    static std::mutex lock;
    return lock;
}

HidrawPlatform& platform()
{
    static HidrawPlatform instance;
    return instance;
}

}  // namespace

HidrawPlatform getHidrawPlatform()
{
    std::lock_guard<std::mutex> guard(platformLock());
    return platform();
}

void setHidrawPlatform(HidrawPlatform replacement)
{
    std::lock_guard<std::mutex> guard(platformLock());
    platform() = std::move(replacement);
}

int openHidrawNode(const std::string& path)
{
    // A copy taken under the lock stays valid while it runs, even when the platform is replaced
    // meanwhile.
    const HidrawPlatform::NodeOpener opener = getHidrawPlatform().openNode;
    if (opener)
        return opener(path);
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace vormek::io::usb
