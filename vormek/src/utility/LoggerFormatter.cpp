/*
 * Sets up console logging and turns dynamic values and number sequences into log text.
 * startConsoleLogger picks a pattern and calls setupFormattingChannel, which puts a local-time
 * PatternFormatter in front of the console channel. valueToString guards valueToStringOrThrow,
 * which chooses a text by the value's stored type. Byte and word sequences share joinHex with
 * bytesToHexString and wordsToHexString.
 */
#include "utility/LoggerFormatter.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>
#include <fmt/format.h>

#include <iterator>
#include <typeinfo>

namespace vormek {
namespace utility {

namespace {

const char* const defaultPattern = "%Y-%m-%d %H:%M:%S.%i %q [%s] %t";

// Hexadecimal digits of a full-width upper-case text of T ("{:02X}" for a byte, "{:04X}" for a word).
template <typename T>
constexpr int hexDigits = 2 * sizeof(T);

// Joins the elements, each as full-width upper-case hexadecimal, with one blank.
template <typename T>
std::string joinHex(const T* data, std::size_t count)
{
    // Digit by digit: every captured telegram's bytes pass here, and a formatting call per
    // element costs many times more.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Each element takes its digits plus one separator, one character more than the text needs, so
    // appending never reallocates.
    text.reserve(count * (hexDigits<T> + 1));
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i != 0)
            text += ' ';
        // Digits run from the highest nibble down: the shifts are 4 and 0 for a byte, and 12, 8, 4
        // and 0 for a 16-bit word. The bytes {0x0A, 0xFF} give "0A FF", and the word 0x0C29 gives
        // "0C29".
        for (int shift = 4 * (hexDigits<T> - 1); shift >= 0; shift -= 4)
            text += digits[(data[i] >> shift) & 0xF];
    }
    return text;
}

template <typename T>
std::string integerToString(T value, bool withHex, bool withDecimal)
{
    std::string text;
    if (withDecimal)
        text += fmt::format("{}", value);
    if (withDecimal && withHex)
        text += " = ";
    if (withHex)
        fmt::format_to(std::back_inserter(text), "0x{:0{}X}", value, hexDigits<T>);
    return text;
}

std::string valueToStringOrThrow(const Poco::Dynamic::Var& value, bool withHex, bool withDecimal)
{
    // An empty value has no stored type to choose by, so it gets a fixed text.
    if (value.isEmpty())
        return "is empty";
    const std::type_info& type = value.type();
    // The type must match exactly: a signed integer falls through to the conversion at the end and
    // gets no hexadecimal part.
    if (type == typeid(unsigned char))
        return integerToString(value.extract<unsigned char>(), withHex, withDecimal);
    if (type == typeid(unsigned short))
        return integerToString(value.extract<unsigned short>(), withHex, withDecimal);
    if (type == typeid(unsigned int))
        return integerToString(value.extract<unsigned int>(), withHex, withDecimal);
    // Byte vectors ignore withHex and withDecimal and are always written as hexadecimal.
    if (type == typeid(std::vector<unsigned char>))
        return bytesToHexString(value.extract<std::vector<unsigned char>>());
    if (type == typeid(std::vector<unsigned short>))
    {
        const auto& words = value.extract<std::vector<unsigned short>>();
        return wordsToHexString(words.data(), words.size());
    }
    // bool, the signed and floating types, texts, time stamps and lists: the value's own text.
    return value.convert<std::string>();
}

} // namespace

void startConsoleLogger(const std::string& pattern)
{
    Poco::Channel::Ptr console(new Poco::ConsoleChannel);
    setupFormattingChannel(pattern.empty() ? defaultPattern : pattern, console);
    Poco::Logger& root = Poco::Logger::root();
    if (root.information())
        root.information("Console Logger Started");
}

void setupFormattingChannel(const std::string& pattern, const Poco::Channel::Ptr& consoleChannel)
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(pattern));
    // Time stamps in the log lines show local time.
    formatter->setProperty("times", "local");
    Poco::Channel::Ptr channel(new Poco::FormattingChannel(formatter, consoleChannel));
    Poco::Logger::root().setChannel(channel);
    Poco::Logger::setChannel("", channel);
}

std::string valueToString(const Poco::Dynamic::Var& value, bool withHex, bool withDecimal)
{
    try
    {
        return valueToStringOrThrow(value, withHex, withDecimal);
    }
    catch (...)
    {
        // Catching everything also covers the final conversion for stored types that cannot become
        // text.
        return "?";
    }
}

std::string bytesToHexString(const std::vector<unsigned char>& bytes)
{
    return bytesToHexString(bytes.data(), bytes.size());
}

std::string bytesToHexString(const unsigned char* data, std::size_t length)
{
    return joinHex(data, length);
}

std::string wordsToHexString(const unsigned short* data, std::size_t count)
{
    return joinHex(data, count);
}

} // namespace utility
} // namespace vormek
