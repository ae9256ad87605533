// A serial-port tree of its own for one test: tty class entries with device links and their
// device nodes under a temporary folder, and the enumerator that reads it.
#pragma once

#include "io/serial/SerialPortEnumerator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace talvo::test {

class FakeSerialPorts
{
public:
    explicit FakeSerialPorts(const std::vector<std::string>& names)
        : _root(std::filesystem::temp_directory_path() /
                ("talvo-qcl-serial-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(nextNumber())))
    {
        std::filesystem::create_directories(_root / "class");
        std::filesystem::create_directories(_root / "dev");
        for (const std::string& name : names) {
            std::filesystem::create_directories(_root / "devices" / name);
            std::filesystem::create_directories(_root / "class" / name);
            std::filesystem::create_directory_symlink(_root / "devices" / name, _root / "class" / name / "device");
            std::ofstream(_root / "dev" / name).put('\0');
        }
    }
    ~FakeSerialPorts() { std::filesystem::remove_all(_root); }
    FakeSerialPorts(const FakeSerialPorts&) = delete;
    FakeSerialPorts& operator=(const FakeSerialPorts&) = delete;

    vormek::io::serial::SerialPortEnumerator enumerator() const
    {
        return {(_root / "class").string(), (_root / "dev").string()};
    }
    QString node(const std::string& name) const { return QString::fromStdString((_root / "dev" / name).string()); }

private:
    // Several trees of one test live side by side.
    static int nextNumber()
    {
        static int number = 0;
        return ++number;
    }

    std::filesystem::path _root;
};

} // namespace talvo::test
