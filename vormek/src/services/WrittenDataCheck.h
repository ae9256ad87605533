// The check both writing services (PropertyValueWrite, MemoryWrite) make on the bytes a device
// echoes or reads back: they must equal the bytes written. When "input.SecretData" says the bytes
// are a secret (a key, a device's FDSK), the failure names only the byte counts.
#pragma once

#include <vector>

namespace vormek::services {

class Service;

// Writes "input.SecretData" with its default, false.
void writeSecretDataDefault(Service& service);

// DeviceErrorException (0x2006) "Data mismatch, get: <echo hex> expected: <written hex>" when the
// two differ, or "Data mismatch, get: <n> bytes expected: <m> bytes" for secret data.
void checkWrittenData(const Service& service, const std::vector<unsigned char>& echo,
                      const std::vector<unsigned char>& written);

}  // namespace vormek::services
