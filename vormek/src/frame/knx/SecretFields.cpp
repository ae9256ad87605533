/*
 * Holds the fixed list of secret APDU fields and looks a field up by frame name and field key.
 */
#include "frame/knx/SecretFields.h"

#include <algorithm>

namespace vormek::frame::knx {

const std::vector<SecretApduField>& secretApduFields() {
    // Function-local static, built once on the first call.
    static const std::vector<SecretApduField> fields{
        {"AuthorizeRequest", "key", 3, 4},
        {"KeyWrite", "key", 3, 4},
        {"DomainAddressSerialNumberResponseIp", "backbone_key", 13, 16},
    };
    return fields;
}

bool isSecretApduField(const std::string& frameName, const std::string& field) {
    const auto& fields = secretApduFields();
    // Both names must match exactly, so a "key" field of a frame not in the list does not count.
    return std::any_of(fields.begin(), fields.end(), [&](const SecretApduField& secret) {
        return secret.frameName == frameName && secret.field == field;
    });
}

}  // namespace vormek::frame::knx
