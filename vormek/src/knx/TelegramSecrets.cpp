#include "knx/TelegramSecrets.h"

#include <fmt/format.h>

namespace vormek::knx {

namespace {

constexpr unsigned short AuthorizeRequest = 0x3D1;
constexpr unsigned short KeyWrite = 0x3D3;
constexpr unsigned short DomainAddressSerialNumberResponse = 0x3ED;
// A reserved byte (authorize) or the access level (key write) comes between APCI and key.
constexpr std::size_t KeyAfterTpdu = 3;
constexpr std::size_t KeyLength = 4;
// The KNX IP form of the serial-number response carries the routing backbone key.
constexpr std::size_t BackboneKeyAfterTpdu = 13;
constexpr std::size_t BackboneKeyLength = 16;

// The extended function property services whose data carries key material: the FDSK commands of
// the security object and the production interface's authorisation and item commands.
constexpr unsigned short FunctionPropertyExtCommand = 0x1D4;
constexpr unsigned short FunctionPropertyExtStateRead = 0x1D5;
constexpr unsigned short FunctionPropertyExtStateResponse = 0x1D6;
// APCI, object type (2), object instance and property id (3), then the data; an answer has its
// return code first.
constexpr std::size_t FunctionDataAfterTpdu = 7;

struct SecretFunctionProperty {
    unsigned short objectType;
    unsigned short propertyId;
};
constexpr SecretFunctionProperty SecretFunctionProperties[] = {
    {17, 250},      // FDSK write
    {17, 201},      // FDSK lock
    {0xC388, 51},   // production key
    {0xC388, 53},   // production items (the FDSK among them)
};

// The data of a function property command, state read or answer to one of the properties above.
std::optional<SecretSpan> findFunctionPropertySecret(const unsigned char* telegram, std::size_t length,
                                                     std::size_t tpdu, unsigned short apci)
{
    if (apci != FunctionPropertyExtCommand && apci != FunctionPropertyExtStateRead &&
        apci != FunctionPropertyExtStateResponse)
        return std::nullopt;
    if (tpdu + FunctionDataAfterTpdu > length)
        return std::nullopt;
    const auto objectType = static_cast<unsigned short>(telegram[tpdu + 2] << 8 | telegram[tpdu + 3]);
    const auto propertyId = static_cast<unsigned short>((telegram[tpdu + 5] & 0x0F) << 8 | telegram[tpdu + 6]);
    for (const SecretFunctionProperty& secret : SecretFunctionProperties) {
        if (secret.objectType != objectType || secret.propertyId != propertyId)
            continue;
        const std::size_t start =
            tpdu + FunctionDataAfterTpdu + (apci == FunctionPropertyExtStateResponse ? 1u : 0u);
        if (start >= length)
            return std::nullopt;
        return SecretSpan{start, length - start};
    }
    return std::nullopt;
}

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

}  // namespace

std::optional<SecretSpan> findSecretKey(const unsigned char* telegram, std::size_t length, TelegramLayout layout)
{
    if (length < 2 || !hasLDataLayout(telegram[0], layout))
        return std::nullopt;
    // cEMI: code, info length, info, ctrl 1/2, addresses, length; EMI: code, ctrl, addresses, NPCI.
    const std::size_t tpdu = layout == TelegramLayout::CEmi ? 2u + telegram[1] + 7u : 7u;
    if (tpdu + 2 > length)
        return std::nullopt;
    const auto apci = static_cast<unsigned short>(((telegram[tpdu] & 0x03) << 8) | telegram[tpdu + 1]);
    if (apci == DomainAddressSerialNumberResponse && tpdu + BackboneKeyAfterTpdu + BackboneKeyLength <= length)
        return SecretSpan{tpdu + BackboneKeyAfterTpdu, BackboneKeyLength};
    if (apci != AuthorizeRequest && apci != KeyWrite)
        return findFunctionPropertySecret(telegram, length, tpdu, apci);
    return SecretSpan{tpdu + KeyAfterTpdu, KeyLength};
}

std::optional<SecretSpan> findSecretKeyAt(const unsigned char* data, std::size_t length, std::size_t telegramStart,
                                          TelegramLayout layout)
{
    if (telegramStart >= length)
        return std::nullopt;
    std::optional<SecretSpan> key = findSecretKey(data + telegramStart, length - telegramStart, layout);
    if (key)
        key->offset += telegramStart;
    return key;
}

std::string hexWithHiddenKey(const unsigned char* data, std::size_t length, std::optional<SecretSpan> key)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0)
            text += ' ';
        const bool secret = key && i >= key->offset && i < key->offset + key->length;
        text += secret ? std::string("**") : fmt::format("{:02X}", data[i]);
    }
    return text;
}

}  // namespace vormek::knx
