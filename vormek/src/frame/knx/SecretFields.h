// The fields of the APDU frames that carry a secret: the key presented in an authorize request,
// the key set by a key write and the backbone key of a KNXnet/IP domain-address serial-number
// response. The frames describe them like any field, since the bus monitor shows what was on the
// bus; views and stores that show, print, copy or save telegrams mask these fields, and the same
// bytes of the APDU in "frame.data", by default. Nothing of the SDK logs a described value.
//
// The list is fixed; any thread may read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vormek::frame::knx {

struct SecretApduField {
    // "frame.name" of the frame and the field's key in its description.
    std::string frameName;
    std::string field;
    // Where the field lies in the APDU (byte 0 is the TPCI octet).
    std::size_t offset;
    std::size_t length;
};

const std::vector<SecretApduField>& secretApduFields();

// True when the frame's field is in the list.
bool isSecretApduField(const std::string& frameName, const std::string& field);

}  // namespace vormek::frame::knx
