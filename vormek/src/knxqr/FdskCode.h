// The FDSK code: a device's serial number (6 bytes) and factory default setup key (16 bytes) with a
// CRC-4 (Crc4.h) as a 36-character Base32 text (algorithm/Base32.h), and its human form of six groups
// of six characters joined by "-". The FDSK converter and the certificate of a module use it; the
// QR picture of a code comes from QrSvg.h. The key is a secret: nothing here logs it or puts it, or
// the code that carries it, into an exception text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vormek::knxqr {

constexpr size_t kSerialNumberSize = 6;
constexpr size_t kFdskSize = 16;
constexpr size_t kFdskCodeLength = 36;
constexpr size_t kHumanReadableLength = 41;
constexpr char kHumanReadableSeparator = '-';

// The 36-character code of a 6-byte serial number and a 16-byte FDSK. Other sizes raise
// InvalidParamException.
std::string encode(const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk);

// The 41-character human form of the same code.
std::string encodeHumanReadable(const std::vector<unsigned char>& serialNumber,
                                const std::vector<unsigned char>& fdsk);

// The FDSK (first) and the serial number (second) carried by a 36-character code. Raises
// InvalidQRException (wrong length), algorithm::InvalidBase32CharacterException (a character outside
// the alphabet, "=" included) or ChecksumException (CRC mismatch).
std::pair<std::vector<unsigned char>, std::vector<unsigned char>> decode(const std::string& code);

// The same from a 41-character human form; other lengths raise InvalidQRHumanException, a text that
// does not hold exactly five separators is rejected by decode.
std::pair<std::vector<unsigned char>, std::vector<unsigned char>> decodeHumanReadable(const std::string& text);

// Inserts the separator after every sixth character of a 36-character code (InvalidQRException for
// any other length).
std::string toHumanReadable(const std::string& code, char separator);

// Removes every separator from a 41-character text (InvalidQRHumanException for any other length).
std::string removeSeparators(const std::string& text, char separator);

}  // namespace vormek::knxqr
