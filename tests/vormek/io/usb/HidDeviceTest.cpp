// One open hidraw node: the exclusive lock of the default opener, reads with a time-out, and the
// failures of an unplugged device recorded as "device not connected".
#include "io/usb/HidDevice.h"
#include "io/usb/HidrawPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo::test {
namespace {

using namespace vormek::io::usb;
namespace fs = std::filesystem;

TEST(HidDevice, DefaultOpenerLocksTheNodeForOneHolder)
{
    std::string folder = (fs::temp_directory_path() / "talvo-dev-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the string itself, so folder then holds the created
    // directory.
    ASSERT_TRUE(::mkdtemp(folder.data()));
    std::ofstream(fs::path(folder) / "hidraw0") << "";
    HidrawPlatform platform;
    platform.devRoot = folder;
    // From here openHidDevice and checkHidNodeAccess look under the temporary directory.
    setHidrawPlatform(platform);
    const std::string node = folder + "/hidraw0";

    auto holder = openHidDevice(node);
    ASSERT_TRUE(holder);
    EXPECT_EQ(checkHidNodeAccess(node), 0);
    errno = 0;
    // While the first handle lives, a second open fails with EWOULDBLOCK; after its reset the node
    // opens again.
    EXPECT_FALSE(openHidDevice(node));
    EXPECT_EQ(errno, EWOULDBLOCK);
    holder.reset();
    EXPECT_TRUE(openHidDevice(node));
    EXPECT_EQ(checkHidNodeAccess(folder + "/hidraw1"), ENOENT);

    // Restores the default platform so that later tests do not use the removed directory.
    setHidrawPlatform({});
    fs::remove_all(folder);
}

TEST(HidDevice, ReadsWithATimeOutAndSeesTheDeviceGo)
{
    // A write to the closed peer below would raise SIGPIPE; ignored, the write returns an error
    // instead.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // SOCK_SEQPACKET keeps each 64-byte report a message of its own, as a hidraw read returns
    // them.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    HidDevice device(ends[0]);
    unsigned char buffer[64] = {};
    // Nothing arrives within 10 ms, so the read gives 0 and records no error.
    EXPECT_EQ(readHidReport(device, buffer, sizeof buffer, 10), 0);

    const unsigned char report[64] = {1, 0x13, 9};
    ASSERT_EQ(::write(ends[1], report, sizeof report), 64);
    EXPECT_EQ(readHidReport(device, buffer, sizeof buffer, 10), 64);
    EXPECT_EQ(buffer[1], 0x13);
    EXPECT_EQ(writeHidReport(device, report, sizeof report), 64);
    EXPECT_EQ(getHidLastError(device), 0);

    ::close(ends[1]);
    EXPECT_EQ(readHidReport(device, buffer, sizeof buffer, 10), -1);
    EXPECT_EQ(getHidLastError(device), DeviceNotConnected);
    // Clears the error so that the check after the write sees what the write recorded.
    device.setLastError(0);
    EXPECT_EQ(writeHidReport(device, report, sizeof report), HidWriteError);
    EXPECT_EQ(getHidLastError(device), DeviceNotConnected);
}

}  // namespace
}  // namespace talvo::test
