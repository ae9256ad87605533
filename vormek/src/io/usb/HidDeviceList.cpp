/*
 * Finds the hidraw nodes of USB HID devices through sysfs. listHidDevices collects the node names,
 * sorts them by number and asks describeHidNode for each; that resolves the node's HID device
 * directory, parses its uevent for bus, vendor, product and unique id, drops non-USB devices, and
 * reads manufacturer and product from the USB device two levels up. Text from the device is forced
 * into valid UTF-8.
 */
#include "io/usb/HidDeviceList.h"

#include "io/usb/HidrawPlatform.h"

#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vormek::io::usb {

namespace {

namespace fs = std::filesystem;

constexpr unsigned int BusUsb = 3;
// sysfs attributes are at most a page.
constexpr std::size_t MaximumAttributeSize = 4096;
const std::string HidrawPrefix = "hidraw";

std::string readAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string content(MaximumAttributeSize, '\0');
    // At most 4096 bytes; a missing file reads nothing and yields an empty string.
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return content;
}

// A field of 1 to 8 hex digits that fits the maximum.
std::optional<unsigned long> hexField(const std::string& text, unsigned long maximum)
{
    // Eight hex digits fit any unsigned long, so strtoul cannot overflow; "0003" gives 3.
    if (text.empty() || text.size() > 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    if (value > maximum)
        return std::nullopt;
    return value;
}

unsigned long nodeNumber(const std::string& name)
{
    // Only called on names isHidrawName accepted: at most 9 digits, so the value stays below 2^32
    // and the sort is numeric, hidraw2 before hidraw10.
    return std::strtoul(name.c_str() + HidrawPrefix.size(), nullptr, 10);
}

// Invalid UTF-8 becomes question marks.
std::string validUtf8(const std::string& text)
{
    Poco::UTF8Encoding utf8;
    // UTF-8 to UTF-8 with '?' as the replacement, so only invalid sequences change.
    Poco::TextConverter converter(utf8, utf8, '?');
    std::string result;
    converter.convert(text, result);
    return result;
}

std::optional<std::string> stringAttribute(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    const std::optional<std::string> text = attributeText(readAttribute(file));
    if (!text)
        return std::nullopt;
    return validUtf8(*text);
}

}  // namespace

bool isHidrawName(const std::string& name)
{
    // "hidraw" followed by 1 to 9 decimal digits; "hidraw" alone and "hidraw1a" fail.
    return name.size() > HidrawPrefix.size() && name.size() <= HidrawPrefix.size() + 9 &&
        name.compare(0, HidrawPrefix.size(), HidrawPrefix) == 0 &&
        std::all_of(name.begin() + static_cast<long>(HidrawPrefix.size()), name.end(),
            [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<HidUevent> parseHidUevent(const std::string& content)
{
    std::optional<HidUevent> result;
    std::optional<std::string> uniq;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // A line shorter than the prefix simply compares unequal, so no length check is needed.
        if (line.compare(0, 7, "HID_ID=") == 0) {
            const std::string value = line.substr(7);
            const std::size_t first = value.find(':');
            // Two colons are needed: "0003:00001234:00005678" gives bus 3, vendor 0x1234, product
            // 0x5678.
            const std::size_t second = first == std::string::npos ? first : value.find(':', first + 1);
            if (second == std::string::npos)
                return std::nullopt;
            const auto bus = hexField(value.substr(0, first), 0xFFFF);
            const auto vendor = hexField(value.substr(first + 1, second - first - 1), 0xFFFF);
            const auto product = hexField(value.substr(second + 1), 0xFFFF);
            if (!bus || !vendor || !product)
                return std::nullopt;
            // A later HID_ID line replaces an earlier one; the uniq is attached only after all
            // lines are read, so its order does not matter.
            result = HidUevent{static_cast<unsigned int>(*bus), static_cast<unsigned short>(*vendor),
                static_cast<unsigned short>(*product), std::nullopt};
        } else if (line.compare(0, 9, "HID_UNIQ=") == 0 && line.size() > 9) {
            uniq = validUtf8(line.substr(9));
        }
    }
    // Without any HID_ID line the result stays empty, whatever HID_UNIQ holds.
    if (result)
        result->uniq = uniq;
    return result;
}

std::optional<std::string> attributeText(const std::string& content)
{
    // Without a newline find gives npos and the whole content is kept; the text is then cut at the
    // first NUL.
    std::string text = content.substr(0, content.find('\n'));
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<HidDeviceEntry> describeHidNode(const std::string& node)
{
    if (!isHidrawName(node))
        return std::nullopt;
    const HidrawPlatform platform = getHidrawPlatform();
    std::error_code error;
    // canonical follows the device link to the real HID device directory; a node without one fails
    // here.
    const fs::path hidDevice =
        fs::canonical(fs::path(platform.sysfsRoot) / "class" / "hidraw" / node / "device", error);
    if (error)
        return std::nullopt;
    const std::optional<HidUevent> uevent = parseHidUevent(readAttribute(hidDevice / "uevent"));
    if (!uevent || uevent->bus != BusUsb)
        return std::nullopt;
    // The HID device sits below the USB interface, which sits below the USB device.
    const fs::path usbDevice = hidDevice.parent_path().parent_path();
    HidDeviceEntry entry;
    entry.node = node;
    entry.path = (fs::path(platform.devRoot) / node).string();
    entry.vendorId = uevent->vendorId;
    entry.productId = uevent->productId;
    entry.serialNumber = uevent->uniq;
    entry.manufacturer = stringAttribute(usbDevice / "manufacturer");
    entry.product = stringAttribute(usbDevice / "product");
    return entry;
}

std::vector<HidDeviceEntry> listHidDevices(unsigned short vendorId, unsigned short productId)
{
    std::vector<std::string> nodes;
    std::error_code error;
    // The walk stops on the first error, keeping the names found before it.
    for (fs::directory_iterator it(fs::path(getHidrawPlatform().sysfsRoot) / "class" / "hidraw", error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isHidrawName(name))
            nodes.push_back(name);
    }
    std::sort(nodes.begin(), nodes.end(),
        [](const std::string& a, const std::string& b) { return nodeNumber(a) < nodeNumber(b); });

    std::vector<HidDeviceEntry> entries;
    // Vendor and product both 0 lists every USB hidraw device.
    const bool all = vendorId == 0 && productId == 0;
    for (const std::string& node : nodes) {
        std::optional<HidDeviceEntry> entry = describeHidNode(node);
        if (entry && (all || (entry->vendorId == vendorId && entry->productId == productId)))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace vormek::io::usb
