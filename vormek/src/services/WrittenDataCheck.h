// The check both writing services (PropertyValueWrite, MemoryWrite) make on the bytes a device
// echoes or reads back: they must equal the bytes written. When the bytes are a secret (a key, a
// device's FDSK), the failure names only the byte counts. A write is secret when "input.SecretData"
// says so, or by default when it writes a known secret item. A property write knows only the object
// index, which differs between devices, so the rule looks at what the request itself carries:
// - property id 250 (the security object's FDSK) and 201 (its FDSK function property, whose data
//   carries the FDSK) are secret whatever the object index;
// - property id 51 (the production interface's authorization, data 0x00, command, key) and 53 (its
//   production items, data 0x00, item number, value; item 1 is the FDSK) are secret when the data
//   has that form: it begins with 0x00 and carries more than the three header bytes.
// Masking a write that was no secret only hides its bytes from the message. A memory write has no
// such marks: there only "input.SecretData" counts.
#pragma once

#include <vector>

namespace vormek::services {

class Service;

// Writes "input.SecretData" with its default, false.
void writeSecretDataDefault(Service& service);

// Whether a property write of these bytes to this property id writes a known secret item.
bool isKnownSecretProperty(unsigned char propertyId, const std::vector<unsigned char>& written);

// DeviceErrorException (0x2006) "Data mismatch, get: <echo hex> expected: <written hex>" when the
// two differ, or "Data mismatch, get: <n> bytes expected: <m> bytes" for secret data: when
// "input.SecretData" is set or knownSecret says the item is one.
void checkWrittenData(const Service& service, const std::vector<unsigned char>& echo,
                      const std::vector<unsigned char>& written, bool knownSecret = false);

}  // namespace vormek::services
