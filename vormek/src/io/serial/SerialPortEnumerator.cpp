/*
 * Lists the serial ports of the machine from the tty class directory. listPortNames walks the
 * class root, readPortName keeps an entry only when it has a device link, is not a placeholder and
 * has a node under the device root, and enumerate sorts the result with isPortNameBefore. Errors
 * never throw: they end the walk and are logged.
 */
#include "io/serial/SerialPortEnumerator.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vormek::io::serial {

namespace fs = std::filesystem;

namespace {

Poco::Logger& logger()
{
    // Looked up once and kept in a function-local static.
    static Poco::Logger& instance = Poco::Logger::get("vormek.io.serial.SerialPortEnumerator");
    return instance;
}

// The serial core's "unknown port" type: a UART slot with no hardware behind it.
constexpr int PlaceholderPortType = 0;

bool isPlaceholder(const fs::path& entry)
{
    std::ifstream typeFile(entry / "type");
    int type = -1;
    // A missing or unreadable type file leaves the stream failed, so the entry is not taken for a
    // placeholder and is kept.
    return typeFile && (typeFile >> type) && type == PlaceholderPortType;
}

}  // namespace

const std::string SerialPortEnumerator::DefaultClassRoot = "/sys/class/tty";
const std::string SerialPortEnumerator::DefaultDeviceRoot = "/dev";

bool isPortNameBefore(const std::string& left, const std::string& right)
{
    if (left.size() != right.size()) {
        // Length decides first: "ttyS10" (6 characters) sorts before "ttyUSB0" (7).
        return left.size() < right.size();
    }
    return left < right;  // char_traits<char> compares as unsigned bytes
}

SerialPortEnumerator::SerialPortEnumerator() : SerialPortEnumerator(DefaultClassRoot, DefaultDeviceRoot) {}

SerialPortEnumerator::SerialPortEnumerator(std::string classRoot, std::string deviceRoot)
    : _classRoot(std::move(classRoot)), _deviceRoot(std::move(deviceRoot))
{}

void SerialPortEnumerator::enumerate(std::vector<std::string>& names) const
{
    listPortNames(names);
    std::sort(names.begin(), names.end(), isPortNameBefore);
}

void SerialPortEnumerator::listPortNames(std::vector<std::string>& names) const
{
    std::error_code error;
    fs::directory_iterator entries(_classRoot, error);
    // The error_code overload of increment lets a failing walk stop the loop instead of throwing;
    // names already appended are kept.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = readPortName(entries->path().filename().string());
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    if (error) {
        logger().error(fmt::format("Reading the serial ports in {} failed with error {}", _classRoot, error.message()));
    }
}

std::string SerialPortEnumerator::readPortName(const std::string& entryName) const
{
    const fs::path entry = fs::path(_classRoot) / entryName;
    std::error_code error;
    // exists with an error code returns false on failure, so an unreadable entry is skipped like a
    // missing one.
    if (!fs::exists(entry / "device", error) || isPlaceholder(entry)) {
        return {};
    }
    const fs::path node = fs::path(_deviceRoot) / entryName;
    if (!fs::exists(node, error)) {
        return {};
    }
    return node.string();
}

}  // namespace vormek::io::serial
