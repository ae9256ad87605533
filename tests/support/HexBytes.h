// Bytes written as hex text in tests: "49 BC 11 01" (blanks optional) to bytes and back.
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvo::test {

inline std::vector<unsigned char> hexBytes(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
        else if (c != ' ')
            throw std::invalid_argument("not a hex text: " + text);
    }
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd hex text: " + text);
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Upper-case hex digits, one blank between bytes.
inline std::string hexText(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty())
            text.push_back(' ');
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

}  // namespace talvo::test
