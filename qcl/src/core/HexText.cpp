/*
 * Converts between byte vectors, QByteArrays and hex text. Reading works in one of two ways: an
 * empty separator takes fixed pairs of digits, and any other separator splits the text into pieces
 * that are each parsed as a number. Every failure goes through throwNotHex, so callers catch a
 * single Poco::Exception.
 */
#include "core/HexText.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <fmt/format.h>

#include <cctype>

namespace qcl {

namespace {

[[noreturn]] void throwNotHex()
{
    throw Poco::Exception("Could not convert hex string to vector", 0);
}

// The cast to unsigned char keeps isxdigit defined for bytes above 127. Letters are upper-cased
// before subtracting, so 'f' and 'F' both give 15.
int hexDigit(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u))
        throwNotHex();
    return std::isdigit(u) ? u - '0' : std::toupper(u) - 'A' + 10;
}

}  // namespace

std::vector<unsigned char> hexToBytes(const std::string& text, const std::string& separator)
{
    std::vector<unsigned char> bytes;
    if (separator.empty()) {
        // An odd length such as "ABC" is refused before any byte is read.
        if (text.size() % 2 != 0)
            throwNotHex();
        bytes.reserve(text.size() / 2);
        for (std::size_t i = 0; i < text.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(hexDigit(text[i]) << 4 | hexDigit(text[i + 1])));
        return bytes;
    }
    // With "," as the separator, " 01 ,,02" gives the two pieces "01" and "02": the empty piece is
    // dropped and the blanks are trimmed.
    const Poco::StringTokenizer pieces(text, separator,
                                       Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    bytes.reserve(pieces.count());
    for (const std::string& piece : pieces) {
        unsigned int value = 0;
        // The number parser would skip white space inside a piece and accept a sign: only digits pass.
        const std::size_t digits = piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X') ? 2 : 0;
        for (std::size_t i = digits; i < piece.size(); ++i)
            hexDigit(piece[i]);
        if (piece.size() == digits || !Poco::NumberParser::tryParseHex(piece, value))
            throwNotHex();
        // Wider numbers are not refused but wrap: "1FF" becomes 0x1FF & 0xFF = 0xFF.
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return bytes;
}

QByteArray hexToByteArray(const QString& text, const QString& separator)
{
    return bytesToByteArray(hexToBytes(text.toStdString(), separator.toStdString()));
}

std::string bytesToHex(const std::vector<unsigned char>& bytes, const std::string& separator)
{
    std::string text;
    // Room for every byte's two digits plus its separator; an empty vector gives an empty text.
    text.reserve(bytes.size() * (2 + separator.size()));
    for (unsigned char byte : bytes) {
        fmt::format_to(std::back_inserter(text), "{:02X}", byte);
        // The separator also follows the last byte: {0x0A, 0x1B} with " " gives "0A 1B ".
        text += separator;
    }
    return text;
}

QString byteArrayToHex(const QByteArray& bytes, const QString& separator)
{
    return QString::fromStdString(bytesToHex(byteArrayToBytes(bytes), separator.toStdString()));
}

std::vector<unsigned char> byteArrayToBytes(const QByteArray& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

QByteArray bytesToByteArray(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

}  // namespace qcl
