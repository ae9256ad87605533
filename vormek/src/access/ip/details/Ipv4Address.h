// A four-byte IPv4 address value in network order (a.b.c.d is a, b, c, d), as the KNXnet/IP host
// address blocks, device records and ports carry it.
#pragma once

#include <array>
#include <string>

namespace vormek::knx {

class Ipv4Address
{
public:
    // 0.0.0.0
    Ipv4Address() = default;
    // Dotted-decimal text, see assign(const std::string&).
    explicit Ipv4Address(const std::string& text);
    // First byte = bits 31-24.
    explicit Ipv4Address(unsigned int value);
    // The first four bytes; a null pointer or fewer than four: Poco::RangeException.
    Ipv4Address(const unsigned char* bytes, unsigned int count);

    // Exactly four decimal parts of 0 to 255 separated by "."; a part that is no number, a part
    // above 255 or another number of parts is refused with Poco::SyntaxException and the value
    // stays as it was.
    Ipv4Address& operator=(const std::string& text);
    Ipv4Address& operator=(unsigned int value);

    unsigned int toUInt32() const;
    std::string toString() const;
    bool isMulticast() const { return (_bytes[0] & 0xF0) == 0xE0; }

    const unsigned char* data() const { return _bytes.data(); }
    unsigned char operator[](unsigned int index) const { return _bytes.at(index); }

    bool operator==(const Ipv4Address& other) const { return _bytes == other._bytes; }
    bool operator!=(const Ipv4Address& other) const { return _bytes != other._bytes; }
    bool operator<(const Ipv4Address& other) const { return _bytes < other._bytes; }

private:
    std::array<unsigned char, 4> _bytes{};
};

}  // namespace vormek::knx
