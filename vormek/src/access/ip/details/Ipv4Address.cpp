/*
 * Converts IPv4 addresses between dotted text, a 32-bit number and raw bytes, keeping the four
 * bytes in network order. Text is parsed into a local array and stored only when all four parts
 * are accepted.
 */
#include "access/ip/details/Ipv4Address.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <fmt/format.h>

#include <vector>

namespace vormek::knx {

namespace {

// Splits at every "."; empty parts are kept.
std::vector<std::string> splitDotted(const std::string& text)
{
    // Starts with one empty part, so text without dots gives one part and "a.b.c.d" gives four.
    // "1..2.3" also gives four, with an empty second part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

}  // namespace

Ipv4Address::Ipv4Address(const std::string& text)
{
    *this = text;
}

Ipv4Address::Ipv4Address(unsigned int value)
{
    *this = value;
}

Ipv4Address::Ipv4Address(const unsigned char* bytes, unsigned int count)
{
    if (bytes == nullptr || count < 4)
        throw Poco::RangeException("Expected 4 bytes");
    // Any bytes after the fourth are ignored.
    std::copy(bytes, bytes + 4, _bytes.begin());
}

Ipv4Address& Ipv4Address::operator=(const std::string& text)
{
    const std::vector<std::string> parts = splitDotted(text);
    if (parts.size() != 4)
        throw Poco::SyntaxException("Not a valid IPv4 address", text);
    std::array<unsigned char, 4> bytes{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Poco's parser throws SyntaxException for a part that is no number, including an empty
        // one. Negative numbers parse and are caught by the range check.
        const int number = Poco::NumberParser::parse(parts[i]);
        if (number < 0 || number > 255)
            throw Poco::SyntaxException("Not a valid IPv4 address", text);
        bytes[i] = static_cast<unsigned char>(number);
    }
    _bytes = bytes;
    return *this;
}

Ipv4Address& Ipv4Address::operator=(unsigned int value)
{
    // Most significant byte first: 0xC0A80001 gives 192.168.0.1.
    _bytes = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
              static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return *this;
}

unsigned int Ipv4Address::toUInt32() const
{
    return (static_cast<unsigned int>(_bytes[0]) << 24) | (static_cast<unsigned int>(_bytes[1]) << 16)
        | (static_cast<unsigned int>(_bytes[2]) << 8) | _bytes[3];
}

std::string Ipv4Address::toString() const
{
    // {:d} prints each unsigned char as a number, not as a character.
    return fmt::format("{:d}.{:d}.{:d}.{:d}", _bytes[0], _bytes[1], _bytes[2], _bytes[3]);
}

}  // namespace vormek::knx
