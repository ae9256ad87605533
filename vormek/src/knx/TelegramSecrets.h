// Where the secrets of a KNX telegram sit, for hex dumps in logs: the 4-byte keys of
// A_Authorize_Request and A_Key_Write and the 16-byte backbone key of the KNX IP
// A_DomainAddressSerialNumber_Response, and the data of the extended function property services
// (command, state read, answer) to the security object's FDSK properties (object type 17, 250 and
// 201) and to the production interface's key and item properties (object type 0xC388, 51 and 53),
// after the return code in an answer. Understands cEMI telegrams and EMI1/EMI2 telegrams of the
// L_Data layout (L_Data and the transport-layer services). The KNXnet/IP frame dumps and the USB
// report dumps show these bytes as "**"; every other byte is dumped as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vormek::knx {

// The bytes of a secret, measured from the start of the dumped data.
struct SecretSpan {
    std::size_t offset;
    std::size_t length;
};

enum class TelegramLayout {
    CEmi,  // message code, additional information, two control fields, addresses, length, TPDU
    Emi,   // EMI1/EMI2: message code, control field, addresses, NPCI, TPDU
};

// Where the key lies from the telegram's start, or nothing when the telegram carries none.
std::optional<SecretSpan> findSecretKey(const unsigned char* telegram, std::size_t length, TelegramLayout layout);

// The same for a telegram that starts at telegramStart within a larger dump (a KNXnet/IP frame, a
// USB report): the span is measured from the dump's start; nothing when the telegram lies past it.
std::optional<SecretSpan> findSecretKeyAt(const unsigned char* data, std::size_t length, std::size_t telegramStart,
                                          TelegramLayout layout);

// Upper-case hex bytes separated by one blank, the bytes of the key (when given) as "**".
std::string hexWithHiddenKey(const unsigned char* data, std::size_t length, std::optional<SecretSpan> key);

}  // namespace vormek::knx
