/*
 * Extracts a 16-bit address from a dynamic value. An integer is converted directly; text is read
 * as "0x" hexadecimal, as an individual address when it holds '/' or '.', or else as a decimal
 * number. Any Poco exception from these steps is rethrown as ServicesException carrying its
 * display text.
 */
#include "services/AddressFromVar.h"

#include "knx/AddressText.h"
#include "services/ServicesException.h"

#include <Poco/NumberParser.h>

#include <limits>

namespace vormek::services {

namespace {

unsigned short toAddress(unsigned int value)
{
    // The parsers return unsigned int, so without this check "0x10000" (65536) would wrap to
    // address 0.
    if (value > std::numeric_limits<unsigned short>::max())
        throw Poco::RangeException("Value too large.");
    return static_cast<unsigned short>(value);
}

unsigned short parseAddressText(const std::string& text)
{
    if (text.size() >= 2 && text.compare(0, 2, "0x") == 0)
        return toAddress(Poco::NumberParser::parseHex(text.substr(2)));
    // Any '/' or '.' anywhere in the text sends the whole text to the individual-address parser.
    if (text.find_first_of("/.") != std::string::npos)
        return knx::parseIndividualAddress(text);
    return toAddress(Poco::NumberParser::parseUnsigned(text, ','));
}

}  // namespace

unsigned short addressFromVar(const Poco::Dynamic::Var& value)
{
    try {
        if (value.isInteger())
            return value.convert<unsigned short>();
        return parseAddressText(value.convert<std::string>());
    } catch (const Poco::Exception& e) {
        throw ServicesException("Could not extract address: " + e.displayText());
    }
}

}  // namespace vormek::services
