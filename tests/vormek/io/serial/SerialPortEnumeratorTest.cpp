// The serial-port list over fake class and device trees.
#include "io/serial/SerialPortEnumerator.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using vormek::io::serial::SerialPortEnumerator;
using vormek::io::serial::isPortNameBefore;

namespace fs = std::filesystem;

namespace {

class SerialTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root carries the process id and the test's name, so parallel runs and tests never
        // share a tree; TearDown removes all of it.
        _root = fs::temp_directory_path() / fs::path("talvo-serial-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(classRoot());
        fs::create_directories(deviceRoot());
    }
    void TearDown() override { fs::remove_all(_root); }

    fs::path classRoot() const { return _root / "class"; }
    fs::path deviceRoot() const { return _root / "dev"; }

    // A class entry; with a device link unless told otherwise, with a "type" file when given one.
    void addEntry(const std::string& name, bool withDevice = true, const std::string& type = "", bool withNode = true)
    {
        const fs::path entry = classRoot() / name;
        fs::create_directories(entry);
        if (withDevice) {
            fs::create_directories(_root / "devices" / name);
            // The device link is what separates ports from terminals: tty1, built without it, is
            // left out of the list below.
            fs::create_directory_symlink(_root / "devices" / name, entry / "device");
        }
        if (!type.empty()) {
            std::ofstream(entry / "type") << type << "\n";
        }
        if (withNode) {
            // Writes one zero byte so that the node exists; an entry built with withNode false has
            // no node and is left out, as ttyACM0 shows.
            std::ofstream(deviceRoot() / name).put('\0');
        }
    }

    // Points the enumerator at the fake class and device roots; the default constructor, used in
    // the last test, reads the system's.
    SerialPortEnumerator enumerator() const { return {classRoot().string(), deviceRoot().string()}; }
    std::string node(const std::string& name) const { return (deviceRoot() / name).string(); }

private:
    fs::path _root;
};

TEST(SerialPortOrder, ShorterNamesFirstThenByteOrder)
{
    std::vector<std::string> names{"COM10", "COM3", "COM1"};
    std::sort(names.begin(), names.end(), isPortNameBefore);
    // "COM10" has five characters against four, so it sorts after both "COM1" and "COM3" although
    // bytewise "COM10" < "COM3".
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM3", "COM10"}));
    EXPECT_TRUE(isPortNameBefore("COM2", "COM10"));
    EXPECT_FALSE(isPortNameBefore("COM1", "COM1"));
    // 0xC0 is above 'A' as an unsigned byte; read as a signed char it would be negative and sort
    // first.
    EXPECT_TRUE(isPortNameBefore("ttyA", std::string("tty\xC0")));  // bytes compare unsigned
}

TEST_F(SerialTree, ListsRealPortsOnlyAndSortsWithTheCallersNames)
{
    addEntry("ttyUSB0");
    addEntry("ttyS10", true, "4");
    addEntry("ttyS2", true, "4");
    addEntry("ttyS3", true, "0");                  // serial-core placeholder
    addEntry("tty1", false);                       // virtual terminal: no device link
    addEntry("ttyACM0", true, "", false);          // no device node
    addEntry("ttyAMA0", true, "not a number");     // unreadable type: a port all the same

    // The caller's entry is sorted together with the ports found; being shorter than any temporary
    // path it stays first. The ports follow by length, then bytes: ttyS2 (5), ttyS10 (6), then
    // ttyAMA0 before ttyUSB0 (7 each, 'A' < 'U').
    std::vector<std::string> names{"/dev/zz"};
    enumerator().enumerate(names);
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/zz", node("ttyS2"), node("ttyS10"), node("ttyAMA0"),
                                               node("ttyUSB0")}));
}

TEST_F(SerialTree, ListPortNamesAppendsWithoutSorting)
{
    addEntry("ttyS1", true, "4");
    std::vector<std::string> names{"b", "a"};
    enumerator().listPortNames(names);
    // listPortNames only appends: "b" stays before "a".
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", node("ttyS1")}));
    EXPECT_EQ(enumerator().readPortName("ttyS1"), node("ttyS1"));
    // A name without a class entry gives an empty string, not an exception.
    EXPECT_EQ(enumerator().readPortName("missing"), "");
}

// What a machine without serial ports shows: terminals without a device, and the serial core's
// placeholders for the standard UARTs.
TEST_F(SerialTree, HostWithoutSerialPortsGivesAnEmptyListQuietly)
{
    for (const char* terminal : {"console", "ptmx", "tty", "tty0", "tty1"})
        addEntry(terminal, false);
    for (const char* placeholder : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"})
        addEntry(placeholder, true, "0");
    // With no log lines expected, neither terminals nor placeholders may be reported while they
    // are skipped.
    talvo::test::LogCapture log("vormek.io.serial.SerialPortEnumerator");
    std::vector<std::string> names;
    enumerator().enumerate(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SerialTree, UnreadableTreeGivesAnEmptyListAndALogLine)
{
    talvo::test::LogCapture log("vormek.io.serial.SerialPortEnumerator");
    std::vector<std::string> names;
    // A class root that does not exist gives an empty list and one error line that names the path.
    SerialPortEnumerator((classRoot() / "absent").string(), deviceRoot().string()).enumerate(names);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].priority, Poco::Message::PRIO_ERROR);
    EXPECT_NE(log.lines()[0].text.find("absent"), std::string::npos);
}

TEST(SerialPortEnumerator, SystemTreeNamesDeviceNodes)
{
    std::vector<std::string> names;
    SerialPortEnumerator().enumerate(names);
    // Runs on the real system: with no ports the loop checks nothing; otherwise each name must be
    // an existing path under /dev/.
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("/dev/", 0), 0u) << name;
        EXPECT_TRUE(fs::exists(name)) << name;
    }
}

}  // namespace
