// Helpers of the frame tests: hex texts to bytes, fixture files, descriptions read back with
// their exact value types, and init on a view.
#pragma once

#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvo::test {

// "06 10 02 01" or "06100201" to bytes.
inline std::vector<unsigned char> fromHex(const std::string& text) {
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd hex text: " + text);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The bytes of a hex fixture file (one line of hex).
inline std::vector<unsigned char> readHexFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("missing fixture " + path);
    std::string line;
    std::getline(in, line);
    return fromHex(line);
}

// The frame's description in a fresh collection.
template <typename Frame>
vormek::utility::PropertyCollection describe(const Frame& frame) {
    vormek::utility::PropertyCollection properties;
    frame.toProperties(properties);
    return properties;
}

// The described value taken as exactly this type: Poco::BadCastException for another type,
// Poco::NotFoundException for a missing key.
template <typename T>
T valueOf(const vormek::utility::PropertyCollection& properties, const std::string& key) {
    return properties.getProperty(key).extract<T>();
}

// The bytes that init leaves in a frame built as a view of (a copy of) the bytes. init must not
// write into the bytes it views, so the check fails when the viewed copy changed.
template <typename Frame>
std::vector<unsigned char> initialised(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> viewed = bytes;
    Frame frame(viewed.data(), viewed.size(), true);
    frame.init();
    EXPECT_EQ(viewed, bytes) << "init wrote into the bytes that the frame views";
    return frame.getBytes();
}

inline bool isUnreadable(const vormek::utility::PropertyCollection& properties, const std::string& key) {
    return properties.hasProperty(key) && properties.getProperty(key).isString() &&
           properties.getStringProperty(key) == "---";
}

}  // namespace talvo::test
