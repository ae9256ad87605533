// A six-byte value: KNX serial numbers, RF domain addresses and MAC addresses. Used by the
// KNXnet/IP device records, the KNX port and the serial-number fields of the telegram formatters.
#pragma once

#include <array>
#include <vector>

namespace vormek::knx {

class SixByteArray
{
public:
    static constexpr unsigned int Size = 6;

    // Six zero bytes.
    SixByteArray() = default;
    // Exactly six bytes, else Poco::RangeException "Expected 6 bytes".
    explicit SixByteArray(const std::vector<unsigned char>& bytes);
    // The first six bytes; a null pointer or fewer than six bytes: Poco::RangeException "Expected 6 bytes".
    SixByteArray(const unsigned char* bytes, unsigned int count);
    virtual ~SixByteArray() = default;

    SixByteArray(const SixByteArray&) = default;
    SixByteArray& operator=(const SixByteArray&) = default;

    std::vector<unsigned char> toVector() const;
    const unsigned char* data() const { return _bytes.data(); }
    unsigned char operator[](unsigned int index) const { return _bytes.at(index); }

    bool operator==(const SixByteArray& other) const { return _bytes == other._bytes; }
    bool operator!=(const SixByteArray& other) const { return _bytes != other._bytes; }

private:
    std::array<unsigned char, Size> _bytes{};
};

}  // namespace vormek::knx
