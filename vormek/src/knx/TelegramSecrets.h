// Where the secrets of a KNX telegram sit, for hex dumps in logs: the 4-byte keys of
// A_Authorize_Request and A_Key_Write, and the 16-byte routing backbone key of the KNX IP
// A_DomainAddressSerialNumber_Response. Understands cEMI telegrams and EMI1/EMI2 telegrams of the
// L_Data layout (L_Data and the transport-layer services). The KNXnet/IP frame dumps and the USB
// report dumps show these bytes as "**"; every other byte is dumped as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vormek::knx {

constexpr std::size_t SecretKeyLength = 4;
constexpr std::size_t BackboneKeyLength = 16;

enum class TelegramLayout {
    CEmi,  // message code, additional information, two control fields, addresses, length, TPDU
    Emi,   // EMI1/EMI2: message code, control field, addresses, NPCI, TPDU
};

// Offset of the key from the telegram's start, or nothing when the telegram carries none.
std::optional<std::size_t> findSecretKey(const unsigned char* telegram, std::size_t length, TelegramLayout layout);

// Offset of the backbone key from the start of a cEMI telegram, or nothing when it carries none.
std::optional<std::size_t> findBackboneKey(const unsigned char* telegram, std::size_t length);

// Upper-case hex bytes separated by one blank, the keyLength key bytes at keyStart (when given) as "**".
std::string hexWithHiddenKey(const unsigned char* data, std::size_t length, std::optional<std::size_t> keyStart,
                             std::size_t keyLength = SecretKeyLength);

}  // namespace vormek::knx
