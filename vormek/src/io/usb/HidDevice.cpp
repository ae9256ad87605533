#include "io/usb/HidDevice.h"

#include "io/usb/HidrawPlatform.h"

#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace vormek::io::usb {

namespace {

bool meansUnplugged(int error)
{
    // A node backed by a socket reports the other end gone as a reset connection.
    return error == ENODEV || error == EIO || error == ENXIO || error == EPIPE || error == ECONNRESET;
}

int recordFailure(HidDevice& device, int error)
{
    device.setLastError(meansUnplugged(error) ? DeviceNotConnected : error);
    return -1;
}

}  // namespace

HidDevice::HidDevice(int descriptor)
    : _descriptor(descriptor)
{
}

HidDevice::~HidDevice()
{
    ::close(_descriptor);
}

std::unique_ptr<HidDevice> openHidDevice(const std::string& path)
{
    const int descriptor = openHidrawNode(path);
    if (descriptor < 0)
        return nullptr;
    auto device = std::make_unique<HidDevice>(descriptor);
    // Non-blocking, so a node held by another process fails at once instead of waiting.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before reset because the destructor's close may overwrite it.
        const int error = errno;
        device.reset();
        errno = error;
        return nullptr;
    }
    return device;
}

int checkHidNodeAccess(const std::string& path)
{
    const int descriptor = openHidrawNode(path);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    return 0;
}

int readHidReport(HidDevice& device, unsigned char* buffer, std::size_t length, int timeoutMs)
{
    pollfd ready{device.descriptor(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0)
        return errno == EINTR ? 0 : recordFailure(device, errno);
    if (polled == 0)
        return 0;
    if ((ready.revents & POLLIN) != 0) {
        const ssize_t count = ::read(device.descriptor(), buffer, length);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)  // the other end of the stream has gone
            return recordFailure(device, ENODEV);
        // EAGAIN can come from a node opened without blocking; it is treated as no data.
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return recordFailure(device, errno);
    }
    // A hang-up or error without data: the device has gone.
    return recordFailure(device, ENODEV);
}

int writeHidReport(HidDevice& device, const unsigned char* data, std::size_t length)
{
    // The lock is held through the poll as well, so one write waiting its full 1000 ms delays
    // every other writer.
    std::lock_guard<std::mutex> guard(device.writeLock());
    pollfd ready{device.descriptor(), POLLOUT, 0};
    const int polled = ::poll(&ready, 1, HidWriteTimeoutMs);
    if (polled == 0)
        return HidWriteTimeout;
    if (polled < 0) {
        recordFailure(device, errno);
        return HidWriteError;
    }
    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        recordFailure(device, ENODEV);
        return HidWriteError;
    }
    const ssize_t count = ::write(device.descriptor(), data, length);
    if (count < 0) {
        if (errno == ETIMEDOUT || errno == EAGAIN)
            return HidWriteTimeout;
        recordFailure(device, errno);
        return HidWriteError;
    }
    if (static_cast<std::size_t>(count) != length) {
        // A short write is no device error, so the last error is reset to 0.
        device.setLastError(0);
        return HidWriteIncomplete;
    }
    return static_cast<int>(count);
}

int getHidLastError(const HidDevice& device)
{
    return device.lastError();
}

}  // namespace vormek::io::usb
