// Typed and pasted hex texts: hexToBytes gives bytes or its one exception, and bytes it gives read
// back the same from their own text; the byte validator's fixup and validate never fail, and
// validate answers Acceptable or Invalid only. Input: two bytes of byte count (10 bits), one byte of separator
// length (0-3), the separator, then the text.
#include "core/ByteValidator.h"
#include "core/HexText.h"

#include <Poco/Exception.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Editors hold a few bytes to a few hundred; up to 1023 keeps each run short.
    const auto byteCount = static_cast<unsigned short>(data[0] | (data[1] & 0x03) << 8);
    const std::size_t separatorLength = std::min<std::size_t>(data[2] % 4, size - 3);
    const std::string separator(reinterpret_cast<const char*>(data + 3), separatorLength);
    const std::string text(reinterpret_cast<const char*>(data + 3 + separatorLength), size - 3 - separatorLength);

    try {
        const std::vector<unsigned char> bytes = qcl::hexToBytes(text, separator);
        if (qcl::hexToBytes(qcl::bytesToHex(bytes, " "), " ") != bytes ||
            qcl::hexToBytes(qcl::bytesToHex(bytes, ""), "") != bytes)
            std::abort();
    } catch (const Poco::Exception& e) {
        if (e.message() != "Could not convert hex string to vector")
            std::abort();
    }

    qcl::ByteValidator validator;
    validator.setByteCount(byteCount);
    const QString typed = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QString fixed = typed;
    validator.fixup(fixed);
    QString validated = typed;
    int position = 0;
    if (validator.validate(validated, position) == QValidator::Intermediate)
        std::abort();
    return 0;
}
