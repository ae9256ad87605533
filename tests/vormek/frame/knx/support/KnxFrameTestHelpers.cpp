/*
 * Implements the non-template helpers of the header: hex text into bytes, the check for the "---"
 * text, and the list of a collection's keys.
 */
#include "KnxFrameTestHelpers.h"

#include <cctype>

namespace talvo::test::knx {

Bytes hex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    Bytes bytes;
    // Whitespace is dropped first and digits are then read in pairs; an odd last digit is ignored,
    // so "1D4" gives {0x1D}.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool isUnreadable(const vormek::utility::PropertyCollection& properties, const std::string& key) {
    // The empty Var as default makes a missing key fail the type test, so it counts as not
    // unreadable.
    const Poco::Dynamic::Var value = properties.getProperty(key, Poco::Dynamic::Var());
    return value.type() == typeid(std::string) && value.extract<std::string>() == "---";
}

std::vector<std::string> keysOf(const vormek::utility::PropertyCollection& properties) {
    std::vector<std::string> keys;
    properties.getKeys(keys);
    return keys;
}

}  // namespace talvo::test::knx
