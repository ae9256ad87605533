// Helpers of the frame tests: hex texts to bytes and fixture files.
#pragma once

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

}  // namespace talvo::test
