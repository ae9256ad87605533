// Where the secrets of a KNX telegram sit, for hex dumps in logs: the 4-byte keys of
// A_Authorize_Request and A_Key_Write. Understands cEMI telegrams and EMI1/EMI2 telegrams of the
// L_Data layout (L_Data and the transport-layer services). The KNXnet/IP frame dumps and the USB
// report dumps show these bytes as "**"; every other byte is dumped as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vormek::knx {

constexpr std::size_t SecretKeyLength = 4;

enum class TelegramLayout {
    CEmi,  // message code, additional information, two control fields, addresses, length, TPDU
    Emi,   // EMI1/EMI2: message code, control field, addresses, NPCI, TPDU
};

// Offset of the key from the telegram's start, or nothing when the telegram carries none.
std::optional<std::size_t> findSecretKey(const unsigned char* telegram, std::size_t length, TelegramLayout layout);

// Upper-case hex bytes separated by one blank, the key bytes at keyStart (when given) as "**".
std::string hexWithHiddenKey(const unsigned char* data, std::size_t length, std::optional<std::size_t> keyStart);

}  // namespace vormek::knx
