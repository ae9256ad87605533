// Base32 of RFC 4648 (alphabet A-Z, 2-7, "=" padding, most significant bit first). The FDSK code
// (knxqr/FdskCode.h) is built on it; the codec itself knows nothing about keys or checksums.
#pragma once

#include <vector>

namespace vormek::algorithm {

// Encodes any number of bytes; the text is padded with "=" to a multiple of 8 characters.
std::vector<char> base32Encode(const std::vector<unsigned char>& bytes);

// Decodes a padded text whose length is a multiple of 8. "=" is accepted only as the padding at the
// end of the text, in the counts an encoder can produce (1, 3, 4 or 6). Any other text raises
// InvalidBase32CharacterException (0x100001); lower-case letters are outside the alphabet.
std::vector<unsigned char> base32Decode(const std::vector<char>& text);

}  // namespace vormek::algorithm
