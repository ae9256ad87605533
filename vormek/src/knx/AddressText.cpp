/*
 * Converts 16-bit KNX addresses between numbers and text. Free functions split an address into its
 * level fields and pack levels back, masking each to its width. AddressText is fixed at
 * construction to individual or group addresses, and that flag picks both separator and level
 * layout. Formatting dispatches by display format to the three-level writers, which refuse an
 * address of the wrong kind. Parsing tokenizes the text, then either reads one hexadecimal part or
 * checks each decimal level against its width before packing; the free wrappers at the end build a
 * temporary AddressText of the right kind for each call.
 */
#include "knx/AddressText.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <fmt/format.h>

namespace vormek::knx {

namespace {

const char* const UnsupportedFormat = "Unsupported format";
const char* const InvalidAddressBytes = "Invalid Address Bytes";
const char* const FormatNotRecognised = "Format not recognised";

// Poco's parseHex throws on text that is not hexadecimal, and values of 0x10000 and above are
// refused so the cast keeps every bit: "1FFFF" throws instead of becoming 0xFFFF.
unsigned short parseHexAddress(const std::string& text)
{
    const unsigned int value = Poco::NumberParser::parseHex(text);
    if (value >= 0x10000)
        throw Poco::Exception(InvalidAddressBytes);
    return static_cast<unsigned short>(value);
}

}  // namespace

// Area is bits 15–12, line bits 11–8 and device bits 7–0, so 0x1105 splits into 1, 1 and 5.
unsigned int getArea(unsigned int address)
{
    return (address >> 12) & 0x0F;
}

unsigned int getLine(unsigned int address)
{
    return (address >> 8) & 0x0F;
}

unsigned int getDevice(unsigned int address)
{
    return address & 0xFF;
}

// Main group is bits 15–11 and middle group bits 10–8: 0x0A03 gives main 1 and middle 2, and
// through getDevice it gives sub 3.
unsigned int getMainGroup(unsigned int address)
{
    return (address >> 11) & 0x1F;
}

unsigned int getMiddleGroup(unsigned int address)
{
    return (address >> 8) & 0x07;
}

unsigned int makeIndividualAddress(unsigned int area, unsigned int line, unsigned int device)
{
    return ((area & 0x0F) << 12) | ((line & 0x0F) << 8) | (device & 0xFF);
}

// Reverses the getters: (1, 2, 3) packs to 0x0800 | 0x0200 | 3 = 0x0A03.
unsigned int makeGroupAddress(unsigned int main, unsigned int middle, unsigned int sub)
{
    return ((main & 0x1F) << 11) | ((middle & 0x07) << 8) | (sub & 0xFF);
}

std::string AddressText::formatAddress(unsigned int address, unsigned int displayFormat, bool zeroFill) const
{
    switch (displayFormat) {
    // Hexadecimal ignores the group flag and zeroFill and pads to at least four digits; the
    // address is not masked first.
    case Hexadecimal: return fmt::format("{:04X}", address);
    case TwoLevel:
        if (!_group)
            throw Poco::Exception(UnsupportedFormat);
        // The two-level sub part is the low 11 bits, so 0x0A03 prints as "1/515".
        return fmt::format("{}/{}", getMainGroup(address), address & 0x7FF);
    case ThreeLevel: return _group ? formatGroupThreeLevel(address) : formatIndividualThreeLevel(address, zeroFill);
    default: throw Poco::Exception("Unsupported display format");
    }
}

std::string AddressText::formatIndividualThreeLevel(unsigned int address, bool zeroFill) const
{
    if (_group)
        throw Poco::Exception(UnsupportedFormat);
    if (zeroFill)
        return fmt::format("{:02}.{:02}.{:03}", getArea(address), getLine(address), getDevice(address));
    // Blank filling right-aligns each level: 0x1105 becomes " 1. 1.  5" here and "01.01.005" with
    // zeroFill.
    return fmt::format("{:2}.{:2}.{:3}", getArea(address), getLine(address), getDevice(address));
}

std::string AddressText::formatGroupThreeLevel(unsigned int address) const
{
    if (!_group)
        throw Poco::Exception(UnsupportedFormat);
    return fmt::format("{}/{}/{}", getMainGroup(address), getMiddleGroup(address), getDevice(address));
}

unsigned short AddressText::parseAddress(const std::string& text) const
{
    const Poco::StringTokenizer tokens(text, _group ? "/" : ".", Poco::StringTokenizer::TOK_TRIM);
    const std::vector<std::string> parts(tokens.begin(), tokens.end());
    if (_group)
        return parseGroupParts(parts);
    // A single part is always read as hexadecimal, so "1105" yields 0x1105, not decimal 1105.
    if (parts.size() == 1)
        return parseHexAddress(parts[0]);
    if (parts.size() == 3) {
        const unsigned int area = Poco::NumberParser::parseUnsigned(parts[0]);
        const unsigned int line = Poco::NumberParser::parseUnsigned(parts[1]);
        const unsigned int device = Poco::NumberParser::parseUnsigned(parts[2]);
        // Checked before packing because makeIndividualAddress masks silently: "16.1.1" throws
        // here rather than wrapping to area 0.
        if (area >= 16 || line >= 16 || device >= 256)
            throw Poco::Exception(InvalidAddressBytes);
        return static_cast<unsigned short>(makeIndividualAddress(area, line, device));
    }
    throw Poco::Exception(FormatNotRecognised);
}

unsigned short AddressText::parseGroupParts(const std::vector<std::string>& parts) const
{
    switch (parts.size()) {
    case 1: return parseHexAddress(parts[0]);
    case 2: {
        const unsigned int main = Poco::NumberParser::parseUnsigned(parts[0]);
        const unsigned int sub = Poco::NumberParser::parseUnsigned(parts[1]);
        // Sub may use all 11 low bits: "1/515" packs to (1 << 11) | 515 = 0x0A03, the same address
        // as "1/2/3".
        if (main >= 32 || sub >= 2048)
            throw Poco::Exception(InvalidAddressBytes);
        return static_cast<unsigned short>((main << 11) | sub);
    }
    case 3: {
        const unsigned int main = Poco::NumberParser::parseUnsigned(parts[0]);
        const unsigned int middle = Poco::NumberParser::parseUnsigned(parts[1]);
        const unsigned int sub = Poco::NumberParser::parseUnsigned(parts[2]);
        if (main >= 32 || middle >= 8 || sub >= 256)
            throw Poco::Exception(InvalidAddressBytes);
        return static_cast<unsigned short>(makeGroupAddress(main, middle, sub));
    }
    default: throw Poco::Exception(FormatNotRecognised);
    }
}

std::string formatIndividualAddress(unsigned int address)
{
    return AddressText(false).formatIndividualThreeLevel(address, false);
}

std::string formatIndividualAddressPlain(unsigned int address)
{
    return fmt::format("{}.{}.{}", getArea(address), getLine(address), getDevice(address));
}

std::string formatGroupAddress(unsigned int address)
{
    return AddressText(true).formatGroupThreeLevel(address);
}

unsigned short parseIndividualAddress(const std::string& text)
{
    return AddressText(false).parseAddress(text);
}

unsigned short parseGroupAddress(const std::string& text)
{
    return AddressText(true).parseAddress(text);
}

}  // namespace vormek::knx
