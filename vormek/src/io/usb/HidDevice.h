// HidDevice: one open hidraw node of a KNX USB interface, and the operations the USB driver
// performs on it: open (exclusively, through an advisory lock on the node), read one input report
// with a time-out, write one output report within 1000 ms. Results are counts or the negative
// codes below; the cause of the last failure is kept as the device's last error, with every sign
// of an unplugged device (ENODEV, EIO, ENXIO, EPIPE, a hang-up or error on the node, the end of
// the stream) recorded as DeviceNotConnected.
//
// Threads: one reader (the transport's receive worker) and any number of writers; writes to one
// device are serialised by a lock of the device, reads never wait for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace vormek::io::usb {

// The last error of a device that is no longer connected.
constexpr int DeviceNotConnected = 1167;

// Results of writeHidReport.
enum HidWriteResult : int {
    HidWriteError = -1,
    HidWriteTimeout = -2,
    HidWriteIncomplete = -3,
};

// The time a write may take.
constexpr int HidWriteTimeoutMs = 1000;

class HidDevice
{
public:
    explicit HidDevice(int descriptor);
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    // Closes the node, which also releases its lock.
    ~HidDevice();

    int descriptor() const { return _descriptor; }
    int lastError() const { return _lastError; }
    void setLastError(int error) { _lastError = error; }
    std::mutex& writeLock() { return _writeLock; }

private:
    const int _descriptor;
    std::atomic<int> _lastError{0};
    std::mutex _writeLock;
};

// Opens the node through the platform's opener and locks it exclusively (without waiting); empty
// when it cannot be opened or another holder has it locked (errno tells why).
std::unique_ptr<HidDevice> openHidDevice(const std::string& path);
// Opens and closes the node at once: 0 when it can be opened, otherwise the errno.
int checkHidNodeAccess(const std::string& path);
// The number of bytes read (at most length, the report id first), 0 when nothing came within
// timeoutMs, -1 on an error.
int readHidReport(HidDevice& device, unsigned char* buffer, std::size_t length, int timeoutMs);
// The number of bytes written, or a HidWriteResult.
int writeHidReport(HidDevice& device, const unsigned char* data, std::size_t length);
int getHidLastError(const HidDevice& device);

}  // namespace vormek::io::usb
