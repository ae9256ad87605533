/*
 * Builds KNXnet/IP byte sequences by hand. frame puts the six-byte header in front of a body, and
 * the header's total length counts itself plus the body. Each DIB builder starts its block with
 * its own length byte and type byte, so the response builders only concatenate blocks and wrap
 * them in a frame. Only deviceInfoDib checks its arguments and throws on wrong field sizes; the
 * other builders take the caller's vectors as they are.
 */
#include "support/knxnetip/KnxNetIpBytes.h"

#include <stdexcept>

namespace talvo::test::ipbytes {

namespace {

// Big-endian, high byte first: 0x0420 becomes 0x04, 0x20.
void appendWord(Bytes& bytes, unsigned short value)
{
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

}  // namespace

Bytes frame(unsigned short serviceType, const Bytes& body)
{
    // Header length 6 and protocol version 0x10. The total length is 6 plus the body, so a 4-byte
    // body gives 0x00, 0x0A.
    Bytes bytes{0x06, 0x10};
    appendWord(bytes, serviceType);
    appendWord(bytes, static_cast<unsigned short>(6 + body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes deviceInfoDib(const DeviceInfo& info)
{
    // The block's length byte is the constant 54, so each variable field must have exactly the
    // size that sum assumes.
    if (info.name.size() > 30 || info.serialNumber.size() != 6 || info.mac.size() != 6 || info.multicast.size() != 4)
        throw std::invalid_argument("device info fields of the wrong size");
    // 54 = 2 (length, type) + 2 (medium, status) + 2 (address) + 2 (the zero word) + 6 serial + 4
    // multicast + 6 MAC + 30 name.
    Bytes bytes{54, 0x01, info.medium, info.status};
    appendWord(bytes, info.individualAddress);
    appendWord(bytes, 0x0000);
    bytes.insert(bytes.end(), info.serialNumber.begin(), info.serialNumber.end());
    bytes.insert(bytes.end(), info.multicast.begin(), info.multicast.end());
    bytes.insert(bytes.end(), info.mac.begin(), info.mac.end());
    // The name is zero-padded to exactly 30 bytes, so a shorter name leaves trailing zeros.
    Bytes name(30, 0);
    std::copy(info.name.begin(), info.name.end(), name.begin());
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

Bytes familiesDib(unsigned char type, const Families& families)
{
    // The length counts the two header bytes plus two per pair, so three families give 8.
    Bytes bytes{static_cast<unsigned char>(2 + 2 * families.size()), type};
    for (const auto& [family, version] : families) {
        bytes.push_back(family);
        bytes.push_back(version);
    }
    return bytes;
}

Bytes extendedDeviceInfoDib(unsigned char mediumStatus, unsigned short maxApdu, unsigned short maskVersion)
{
    // Always 8 bytes: length, type 0x08, medium status, a zero byte, then the two words.
    Bytes bytes{0x08, 0x08, mediumStatus, 0x00};
    appendWord(bytes, maxApdu);
    appendWord(bytes, maskVersion);
    return bytes;
}

Bytes tunnellingInfoDib(unsigned short maxApdu, const std::vector<std::pair<unsigned short, unsigned short>>& slots)
{
    // 4 header bytes (length, type 0x07, APDU word) plus 4 per slot, so two slots give 12.
    Bytes bytes{static_cast<unsigned char>(4 + 4 * slots.size()), 0x07};
    appendWord(bytes, maxApdu);
    for (const auto& [address, status] : slots) {
        appendWord(bytes, address);
        appendWord(bytes, status);
    }
    return bytes;
}

Bytes longestLData()
{
    // Message code 0x29 and an additional-information length of 0xFF, then 255 zero bytes of that
    // information. Then come 8 bytes of frame fields and 255 payload bytes: 2 + 255 + 8 + 255 =
    // 520.
    Bytes cemi{0x29, 0xFF};
    cemi.insert(cemi.end(), 255, 0x00);
    cemi.insert(cemi.end(), {0x3C, 0xE0, 0x11, 0x05, 0x0A, 0x01, 0xFF, 0x00});
    cemi.insert(cemi.end(), 255, 0x55);
    return cemi;
}

Bytes hpai(const Bytes& address, unsigned short port)
{
    // Length 8 and protocol code 0x01. The address is copied as given, so only a four-byte address
    // yields the 8 bytes the length byte claims.
    Bytes bytes{0x08, 0x01};
    bytes.insert(bytes.end(), address.begin(), address.end());
    appendWord(bytes, port);
    return bytes;
}

Bytes descriptionResponse(const DeviceInfo& info, const Families& families, const Bytes& furtherDibs)
{
    return frame(0x0204, concat({deviceInfoDib(info), familiesDib(0x02, families), furtherDibs}));
}

Bytes searchResponse(const Bytes& controlEndpoint, const DeviceInfo& info, const Families& families,
                     const Bytes& furtherDibs)
{
    return frame(0x0202, concat({controlEndpoint, deviceInfoDib(info), familiesDib(0x02, families), furtherDibs}));
}

Bytes manyTunnelsDibs(unsigned short tunnels)
{
    std::vector<std::pair<unsigned short, unsigned short>> slots;
    // This block starts with its length byte, type 0x05 and the server's own address 0x1100, then
    // takes one word per tunnel.
    Bytes addresses{static_cast<unsigned char>(4 + 2 * tunnels), 0x05, 0x11, 0x00};
    for (unsigned short i = 1; i <= tunnels; ++i) {
        // Slot i gets address 0x1100 + i. With tunnels = 2 that is 0x1101 and 0x1102 in both
        // blocks, giving blocks of 12 and 8 bytes, 20 in all.
        slots.emplace_back(static_cast<unsigned short>(0x1100 + i), 0x0005);
        appendWord(addresses, static_cast<unsigned short>(0x1100 + i));
    }
    return concat({tunnellingInfoDib(254, slots), addresses});
}

Bytes extendedSearchResponse(const Bytes& dibs)
{
    return frame(0x020C, concat({hpai({127, 0, 0, 1}, 3671), dibs}));
}

}  // namespace talvo::test::ipbytes
