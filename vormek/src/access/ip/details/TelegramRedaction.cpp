#include "access/ip/details/TelegramRedaction.h"

#include <fmt/format.h>

#include <optional>

namespace vormek::access {

namespace {

constexpr unsigned short AuthorizeRequest = 0x3D1;
constexpr unsigned short KeyWrite = 0x3D3;
constexpr unsigned short DomainAddressSerialNumberResponse = 0x3ED;
constexpr std::size_t KeyLength = 4;
// The KNX IP form of the serial-number response carries the routing backbone key.
constexpr std::size_t BackboneKeyOffset = 13;
constexpr std::size_t BackboneKeyLength = 16;

struct Secret {
    std::size_t offset;
    std::size_t length;
};

// Message codes whose telegrams have the L_Data layout: additional information, two control
// fields, source, destination, NPDU length, TPCI/APCI.
bool hasLDataLayout(unsigned char code)
{
    switch (code) {
    case 0x11:  // L_Data.req
    case 0x29:  // L_Data.ind
    case 0x2E:  // L_Data.con
    case 0x41:  // T_Data_Connected.req
    case 0x4A:  // T_Data_Individual.req
    case 0x89:  // T_Data_Connected.ind
    case 0x94:  // T_Data_Individual.ind
        return true;
    default:
        return false;
    }
}

// Where the key of a cEMI telegram that carries one lies, measured from the telegram's start.
std::optional<Secret> findKey(const unsigned char* cemi, std::size_t length)
{
    if (length < 2 || !hasLDataLayout(cemi[0]))
        return std::nullopt;
    const std::size_t tpdu = 2u + cemi[1] + 7u;  // after code, info length, info, ctrl 1/2, addresses, length
    if (tpdu + 2 > length)
        return std::nullopt;
    const auto apci = static_cast<unsigned short>(((cemi[tpdu] & 0x03) << 8) | cemi[tpdu + 1]);
    if (apci == DomainAddressSerialNumberResponse && tpdu + BackboneKeyOffset + BackboneKeyLength <= length)
        return Secret{tpdu + BackboneKeyOffset, BackboneKeyLength};
    if (apci != AuthorizeRequest && apci != KeyWrite)
        return std::nullopt;
    // A reserved byte (authorize) or the access level (key write) comes before the key.
    return Secret{tpdu + 3, KeyLength};
}

std::string dump(const unsigned char* data, std::size_t length, std::size_t cemiStart)
{
    const std::optional<Secret> key = cemiStart < length ? findKey(data + cemiStart, length - cemiStart) : std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0)
            text += ' ';
        const bool secret = key && i >= cemiStart + key->offset && i < cemiStart + key->offset + key->length;
        text += secret ? std::string("**") : fmt::format("{:02X}", data[i]);
    }
    return text;
}

}  // namespace

std::string redactedCemiHex(const std::vector<unsigned char>& cemi)
{
    return dump(cemi.data(), cemi.size(), 0);
}

std::string redactedKnxNetIpHex(const std::vector<unsigned char>& frame)
{
    // TUNNELLING_REQUEST and DEVICE_CONFIGURATION_REQUEST: 6-byte header, connection header (its
    // length byte first), then the cEMI telegram; ROUTING_INDICATION and ROUTING_SYSTEM_BROADCAST:
    // the cEMI telegram right after the header.
    std::size_t cemiStart = frame.size();
    if (frame.size() > 6 && frame[0] == 0x06 &&
        ((frame[2] == 0x04 && frame[3] == 0x20) || (frame[2] == 0x03 && frame[3] == 0x10)))
        cemiStart = 6u + frame[6];
    else if (frame.size() > 6 && frame[0] == 0x06 && frame[2] == 0x05 && (frame[3] == 0x30 || frame[3] == 0x33))
        cemiStart = 6;
    return dump(frame.data(), frame.size(), cemiStart);
}

}  // namespace vormek::access
