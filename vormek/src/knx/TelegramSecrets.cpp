#include "knx/TelegramSecrets.h"

#include <fmt/format.h>

#include <utility>

namespace vormek::knx {

namespace {

constexpr unsigned short AuthorizeRequest = 0x3D1;
constexpr unsigned short KeyWrite = 0x3D3;
constexpr unsigned short DomainAddressSerialNumberResponse = 0x3ED;
// Serial number, routing multicast address and security version come before the backbone key.
constexpr std::size_t BackboneKeyAfterTpdu = 13;
// A reserved byte (authorize) or the access level (key write) comes between APCI and key.
constexpr std::size_t KeyAfterTpdu = 3;

// Message codes of the telegrams with the L_Data layout: L_Data.req and the transport-layer
// services share their codes in both layouts, L_Data.ind and L_Data.con do not.
bool hasLDataLayout(unsigned char code, TelegramLayout layout)
{
    switch (code) {
    case 0x11:  // L_Data.req
    case 0x41:  // T_Data_Connected.req
    case 0x4A:  // T_Data_Individual.req
    case 0x89:  // T_Data_Connected.ind
    case 0x94:  // T_Data_Individual.ind
        return true;
    case 0x29:  // cEMI L_Data.ind
    case 0x2E:  // cEMI L_Data.con
        return layout == TelegramLayout::CEmi;
    case 0x49:  // EMI L_Data.ind
    case 0x4E:  // EMI L_Data.con
        return layout == TelegramLayout::Emi;
    default:
        return false;
    }
}

// Offset of the TPDU and the APCI of a telegram of the L_Data layout, or nothing.
std::optional<std::pair<std::size_t, unsigned short>> tpduAndApci(const unsigned char* telegram, std::size_t length,
                                                                  TelegramLayout layout)
{
    if (length < 2 || !hasLDataLayout(telegram[0], layout))
        return std::nullopt;
    // cEMI: code, info length, info, ctrl 1/2, addresses, length; EMI: code, ctrl, addresses, NPCI.
    const std::size_t tpdu = layout == TelegramLayout::CEmi ? 2u + telegram[1] + 7u : 7u;
    if (tpdu + 2 > length)
        return std::nullopt;
    return std::make_pair(tpdu, static_cast<unsigned short>(((telegram[tpdu] & 0x03) << 8) | telegram[tpdu + 1]));
}

}  // namespace

std::optional<std::size_t> findSecretKey(const unsigned char* telegram, std::size_t length, TelegramLayout layout)
{
    const auto found = tpduAndApci(telegram, length, layout);
    if (!found || (found->second != AuthorizeRequest && found->second != KeyWrite))
        return std::nullopt;
    return found->first + KeyAfterTpdu;
}

std::optional<std::size_t> findBackboneKey(const unsigned char* telegram, std::size_t length)
{
    const auto found = tpduAndApci(telegram, length, TelegramLayout::CEmi);
    if (!found || found->second != DomainAddressSerialNumberResponse ||
        found->first + BackboneKeyAfterTpdu + BackboneKeyLength > length)
        return std::nullopt;
    return found->first + BackboneKeyAfterTpdu;
}

std::string hexWithHiddenKey(const unsigned char* data, std::size_t length, std::optional<std::size_t> keyStart,
                             std::size_t keyLength)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0)
            text += ' ';
        const bool secret = keyStart && i >= *keyStart && i < *keyStart + keyLength;
        text += secret ? std::string("**") : fmt::format("{:02X}", data[i]);
    }
    return text;
}

}  // namespace vormek::knx
