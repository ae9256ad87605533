// KNX addresses as numbers and texts: splitting individual (area.line.device) and group
// (main/middle/sub or main/sub) addresses into their levels, joining levels, and writing and
// reading the texts that editors, displays, logs and services use. Failures are Poco::Exception
// (code 0) with the texts "Unsupported format", "Unsupported display format", "Invalid Address
// Bytes" or "Format not recognised"; a part that is no number fails in Poco's number parser.
#pragma once

#include <string>
#include <vector>

namespace vormek::knx {

unsigned int getArea(unsigned int address);
unsigned int getLine(unsigned int address);
// The device of an individual address, also the sub group of a three-level group address.
unsigned int getDevice(unsigned int address);
unsigned int getMainGroup(unsigned int address);
unsigned int getMiddleGroup(unsigned int address);
// Each level is masked to its width, never refused.
unsigned int makeIndividualAddress(unsigned int area, unsigned int line, unsigned int device);
unsigned int makeGroupAddress(unsigned int main, unsigned int middle, unsigned int sub);

// Writes and reads addresses of one kind: individual (group flag false) or group.
class AddressText
{
public:
    // Display formats of formatAddress.
    enum DisplayFormat : unsigned int
    {
        Hexadecimal = 0,  // "0A03", either kind
        TwoLevel = 1,     // "1/515", group addresses only
        ThreeLevel = 2,   // "01.01.005" or "1/2/3"
    };

    explicit AddressText(bool group) : _group(group) {}

    bool isGroup() const { return _group; }

    std::string formatAddress(unsigned int address, unsigned int displayFormat, bool zeroFill) const;
    // Fixed widths 2.2.3, filled with zeros or with blanks.
    std::string formatIndividualThreeLevel(unsigned int address, bool zeroFill) const;
    std::string formatGroupThreeLevel(unsigned int address) const;

    // Splits at "." (individual) or "/" (group), blanks around parts removed; one part is
    // hexadecimal, otherwise the levels are decimal.
    unsigned short parseAddress(const std::string& text) const;
    unsigned short parseGroupParts(const std::vector<std::string>& parts) const;

private:
    bool _group;
};

// Blank-filled three-level text of an individual address, for columns that line up.
std::string formatIndividualAddress(unsigned int address);
// Three-level text of an individual address without any filling ("1.1.5"), for texts users read.
std::string formatIndividualAddressPlain(unsigned int address);
std::string formatGroupAddress(unsigned int address);
unsigned short parseIndividualAddress(const std::string& text);
unsigned short parseGroupAddress(const std::string& text);

}  // namespace vormek::knx
