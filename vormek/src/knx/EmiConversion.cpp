/*
 * Converts messages between EMI1, EMI2 and cEMI. Each public converter reads the message code from
 * byte 0 and checks it against the code set of its source format. It then maps the code to a
 * target code through a fixed table, a layer-dependent table or an identity set, and hands the
 * message to buildEmiC or buildEmi. Those rebuild L_Data messages field by field through the
 * telegram formatters, reshape an EMI bus-monitor indication into the cEMI layout, and for every
 * other code replace only the code byte. A code outside a set or without a mapping throws
 * Poco::InvalidArgumentException.
 */
#include "knx/EmiConversion.h"

#include "describe/MessageCodes.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/Telegrams.h"

#include <Poco/Exception.h>

#include <bitset>
#include <initializer_list>
#include <map>
#include <utility>

namespace vormek::knx {

namespace {

using Bytes = std::vector<unsigned char>;

// A set of message codes given as inclusive ranges.
class CodeSet
{
public:
    // The loop counter is unsigned int so that a range ending at 0xFF still ends; an unsigned char
    // counter would wrap to 0 and never exceed last.
    CodeSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges)
    {
        for (const auto& [first, last] : ranges)
            for (unsigned int code = first; code <= last; ++code)
                _codes.set(code);
    }

    bool contains(unsigned char code) const { return _codes.test(code); }

private:
    // One bit per possible code byte, so any unsigned char is a valid index for test.
    std::bitset<256> _codes;
};

const CodeSet& emi1Codes()
{
    // Built once on first use and shared by every later call.
    static const CodeSet codes{{0x11, 0x11}, {0x15, 0x15}, {0x21, 0x24}, {0x2A, 0x2B}, {0x31, 0x31},
                               {0x35, 0x37}, {0x42, 0x4F}, {0xA0, 0xA0}};
    return codes;
}

const CodeSet& emi2Codes()
{
    static const CodeSet codes{{0x01, 0x01}, {0x10, 0x11}, {0x13, 0x13}, {0x17, 0x17}, {0x19, 0x19}, {0x1E, 0x1E},
                               {0x21, 0x26}, {0x28, 0x29}, {0x2B, 0x2C}, {0x2E, 0x2E}, {0x32, 0x33}, {0x35, 0x35},
                               {0x3A, 0x3A}, {0x3E, 0x3E}, {0x41, 0x41}, {0x43, 0x44}, {0x49, 0x4A}, {0x4C, 0x4F},
                               {0x71, 0x71}, {0x74, 0x75}, {0x7A, 0x7A}, {0x7C, 0x7C}, {0x7E, 0x7E}, {0x82, 0x82},
                               {0x85, 0x89}, {0x8D, 0x8F}, {0x94, 0x94}, {0x9C, 0x9C}, {0xA0, 0xA0}, {0xA6, 0xA9},
                               {0xAB, 0xAC}, {0xC1, 0xC1}, {0xD1, 0xD2}, {0xD5, 0xD5}, {0xD7, 0xD7}, {0xE4, 0xE4},
                               {0xE7, 0xE7}, {0xEC, 0xEC}};
    return codes;
}

// EMI2 codes that cEMI uses unchanged, and cEMI codes that EMI2 uses unchanged.
const CodeSet& emi2ToEmiCSameCodes()
{
    static const CodeSet codes{{0x10, 0x11}, {0x17, 0x17}, {0x26, 0x26}, {0x28, 0x29}, {0x2B, 0x2B}, {0x2E, 0x2E},
                               {0x41, 0x41}, {0x43, 0x44}, {0x86, 0x86}, {0x88, 0x89}, {0x8E, 0x8E}, {0xA6, 0xA9},
                               {0xAB, 0xAC}};
    return codes;
}

const CodeSet& emiCToEmi2SameCodes()
{
    // This set is smaller than the EMI2-to-cEMI set, so a code that maps one way need not map
    // back.
    static const CodeSet codes{{0x10, 0x11}, {0x17, 0x17}, {0x26, 0x26}, {0x28, 0x29}, {0x2B, 0x2B}, {0x2E, 0x2E},
                               {0x41, 0x41}, {0x43, 0x44}, {0x89, 0x89}, {0xA6, 0xA9}, {0xAB, 0xAC}};
    return codes;
}

constexpr unsigned char EmiResetInd = 0xA0;
constexpr unsigned char EmiCResetInd = 0xF0;
constexpr unsigned char LBusmonInd = 0x2B;

// EMI1 codes whose cEMI code is the same in every layer.
const std::map<unsigned char, unsigned char>& emi1ToEmiCFixed()
{
    // Every key here gives its cEMI code without the layer argument; convertEmi1ToEmiC looks here
    // before the layered table.
    static const std::map<unsigned char, unsigned char> table{
        {0x11, 0x11}, {0x15, 0x17}, {0x21, 0x41}, {0x22, 0x32}, {0x23, 0x43}, {0x24, 0x44},
        {0x2A, 0x4A}, {0x2B, 0x4C}, {0x31, 0x82}, {0x35, 0x74}, {0x36, 0x71}, {0x37, 0x7C},
        {0x42, 0x94}, {0x43, 0x85}, {0x44, 0x87}, {0x45, 0xE4}, {0x46, 0xA6}, {0x47, 0xEC},
        {0x48, 0x8D}, {0x4A, 0x7A}, {0x4B, 0xAB}, {0x4C, 0xAC}, {0x4F, 0x9C}, {0xA0, 0xF0}};
    return table;
}

// EMI1 codes whose cEMI code depends on the layer; 0 where the layer has none.
struct LayeredCode
{
    unsigned char linkLayer;
    unsigned char busMonitor;
    unsigned char transportLayer;
    unsigned char applicationLayer;
};

const std::map<unsigned char, LayeredCode>& emi1ToEmiCLayered()
{
    // Example: EMI1 0x49 becomes 0x29 at layer 1, 0x2B at layer 2, 0x89 at layer 8 and 0xD2 at
    // layer 16.
    static const std::map<unsigned char, LayeredCode> table{
        {0x49, {0x29, 0x2B, 0x89, 0xD2}},
        {0x4D, {0x28, 0x00, 0x00, 0xE7}},
        {0x4E, {0x2E, 0x00, 0x7E, 0x00}}};
    return table;
}

const std::map<unsigned char, unsigned char>& emiCToEmi1Table()
{
    // Several cEMI codes share one EMI1 code (0x29, 0x2B, 0x89 and 0xD2 all give 0x49), so a round
    // trip from cEMI does not always restore the original code.
    static const std::map<unsigned char, unsigned char> table{
        {0x11, 0x11}, {0x29, 0x49}, {0x2B, 0x49}, {0x2E, 0x4E}, {0x32, 0x22}, {0x41, 0x21}, {0x43, 0x23},
        {0x44, 0x24}, {0x4A, 0x2A}, {0x4C, 0x2B}, {0x71, 0x36}, {0x74, 0x35}, {0x7A, 0x4A}, {0x7C, 0x37},
        {0x7E, 0x4E}, {0x82, 0x31}, {0x85, 0x43}, {0x87, 0x44}, {0x89, 0x49}, {0x8D, 0x48}, {0x94, 0x42},
        {0x9C, 0x4F}, {0xA6, 0x46}, {0xAB, 0x4B}, {0xAC, 0x4C}, {0xD2, 0x49}, {0xE4, 0x45}, {0xE7, 0x4D},
        {0xEC, 0x47}, {0xF0, 0xA0}};
    return table;
}

[[noreturn]] void throwUnconvertible(const char* text)
{
    throw Poco::InvalidArgumentException(text);
}

// The message code of a message: byte 0 read by a bare telegram formatter ("Invalid Buffer" when
// there is none).
unsigned char readMessageCode(const Bytes& message)
{
    BaseTelegramFormatter telegram;
    telegram.decode(message);
    return telegram.getMessageCode();
}

unsigned char mapEmi1Layered(const LayeredCode& codes, unsigned int layer)
{
    // Accepted layers are 0, 1, 2, 8 and 16; any other value falls to the default, leaves code at
    // 0 and throws below.
    unsigned char code = 0;
    switch (layer) {
    case 0:
        // No break is needed because throwUnconvertible never returns.
        throwUnconvertible("The layer is unknown.");
    case 1:
        code = codes.linkLayer;
        break;
    case 2:
        code = codes.busMonitor;
        break;
    case 8:
        code = codes.transportLayer;
        break;
    case 16:
        code = codes.applicationLayer;
        break;
    default:
        break;
    }
    // Example: EMI1 0x4D at layer 2 selects busMonitor 0 and throws.
    if (code == 0)
        throwUnconvertible("EMI1 code could not convert to cEMI code");
    return code;
}

bool isLDataCode(unsigned char cemiCode)
{
    // Only these three codes go through the field-by-field L_Data conversion; all others keep
    // their bytes.
    return cemiCode == 0x11 || cemiCode == 0x29 || cemiCode == 0x2E;
}

// A copy of the message with only the message code replaced.
Bytes withCode(const Bytes& message, unsigned char code)
{
    Bytes result = message;
    // The caller has already read byte 0 from this message, so index 0 exists.
    result[0] = code;
    return result;
}

// EMI L_Busmon.ind (code, status, 2-byte time stamp, raw frame) in the cEMI layout: the status
// and the time stamp become additional-info entries.
Bytes busmonToEmiC(const Bytes& emi)
{
    // Code, status and two time-stamp bytes are required; an empty frame after them is allowed.
    if (emi.size() < 4)
        throw Poco::Exception("Invalid Buffer");
    // The additional-info length 7 covers two entries, a type and length byte plus 1 status byte,
    // then a type and length byte plus 2 time-stamp bytes. Example: a 6-byte EMI message becomes 9
    // + 2 = 11 bytes.
    Bytes cemi{LBusmonInd, 0x07, 0x03, 0x01, emi[1], 0x04, 0x02, emi[2], emi[3]};
    cemi.insert(cemi.end(), emi.begin() + 4, emi.end());
    return cemi;
}

void buildEmiC(const Bytes& emi, Bytes& cemi, unsigned char cemiCode)
{
    if (isLDataCode(cemiCode)) {
        convertLDataEmi1Emi2ToEmiC(emi, cemi, cemiCode);
        return;
    }
    // The code chosen here, not the original EMI code, decides whether the bus-monitor layout is
    // built.
    cemi = cemiCode == LBusmonInd ? busmonToEmiC(emi) : withCode(emi, cemiCode);
}

void buildEmi(const Bytes& cemi, Bytes& emi, unsigned char cemiCode, unsigned char emiCode)
{
    // The cEMI code picks the path, while emiCode is what gets written.
    if (isLDataCode(cemiCode))
        convertLDataEmiCToEmi1Emi2(cemi, emi, emiCode);
    else
        emi = withCode(cemi, emiCode);
}

}  // namespace

void checkEmi1Code(unsigned char code)
{
    if (!emi1Codes().contains(code))
        throw Poco::InvalidArgumentException("Invalid EMI1 code");
}

void checkEmi2Code(unsigned char code)
{
    if (!emi2Codes().contains(code))
        throw Poco::InvalidArgumentException("Invalid EMI2 code");
}

void convertEmi1ToEmiC(const Bytes& emi1, Bytes& cemi, unsigned int layer)
{
    const unsigned char code = readMessageCode(emi1);
    // The code is checked before any lookup, so a code outside the EMI1 set never reaches the
    // tables.
    checkEmi1Code(code);
    unsigned char cemiCode = 0;
    const auto& fixed = emi1ToEmiCFixed();
    if (const auto found = fixed.find(code); found != fixed.end()) {
        cemiCode = found->second;
    } else {
        const auto& layered = emi1ToEmiCLayered();
        const auto entry = layered.find(code);
        if (entry == layered.end())
            throwUnconvertible("EMI1 code could not convert to cEMI code");
        // Only layered codes depend on the layer argument; a fixed code ignores it, even 0.
        cemiCode = mapEmi1Layered(entry->second, layer);
    }
    buildEmiC(emi1, cemi, cemiCode);
}

void convertEmi2ToEmiC(const Bytes& emi2, Bytes& cemi)
{
    const unsigned char code = readMessageCode(emi2);
    checkEmi2Code(code);
    unsigned char cemiCode = code;
    // The reset indication is the one EMI2 code that changes its value; other codes pass only if
    // cEMI uses them unchanged.
    if (code == EmiResetInd)
        cemiCode = EmiCResetInd;
    else if (!emi2ToEmiCSameCodes().contains(code))
        throwUnconvertible("EMI2 code could not convert to cEMI code");
    buildEmiC(emi2, cemi, cemiCode);
}

void convertEmiCToEmi1(const Bytes& cemi, Bytes& emi1)
{
    const unsigned char code = readMessageCode(cemi);
    cemi::checkMessageCode(code);
    const auto& table = emiCToEmi1Table();
    const auto found = table.find(code);
    if (found == table.end())
        throwUnconvertible("cEMI code could not convert to EMI1 code");
    // Example: cEMI 0x29 gives EMI1 0x49 through the L_Data path, while 0x89 gives 0x49 with only
    // the code byte replaced.
    buildEmi(cemi, emi1, code, found->second);
}

void convertEmiCToEmi2(const Bytes& cemi, Bytes& emi2)
{
    const unsigned char code = readMessageCode(cemi);
    cemi::checkMessageCode(code);
    unsigned char emiCode = code;
    if (code == EmiCResetInd)
        emiCode = EmiResetInd;
    else if (!emiCToEmi2SameCodes().contains(code))
        throwUnconvertible("cEMI code could not convert to EMI2 code");
    buildEmi(cemi, emi2, code, emiCode);
}

void convertLDataEmi1Emi2ToEmiC(const Bytes& emi, Bytes& cemi, unsigned char cemiCode)
{
    emi1::L_Data source;
    source.decode(emi);

    cemi::L_Data target;
    target.setMessageCode(cemiCode);
    // Additional info is always emptied, since EMI L_Data carries none.
    target.setAdditionalInfo({});
    // Frame type and broadcast are set to 1 for any source, and the extended frame format below is
    // always 0.
    target.setFrameType(1);
    // For cEMI code 0x11 the repeat bit is forced to 1 whatever the EMI message held.
    target.setRepeat(cemiCode == 0x11 ? 1 : source.getRepeat());
    target.setBroadcast(1);
    target.setPriority(source.getPriority());
    target.setAckRequest(source.getAckRequest());
    target.setConfirm(source.getConfirm());
    target.setDestinationAddressType(source.getDestinationAddressType());
    target.setHopCount(source.getHopCount());
    target.setExtendedFrameFormat(0);
    target.setSourceAddress(source.getSourceAddress());
    target.setDestinationAddress(source.getDestinationAddress());
    target.setLength(source.getLength());
    target.setTpci(source.getTpci());
    // APCI, its data bits and the payload are copied only for a data TPDU; otherwise only the TPCI
    // is carried.
    if (source.isDataTpdu()) {
        target.setApci(source.getApci());
        if (source.hasApciData())
            target.setApciData(source.getApciData());
        target.setPayload(source.getPayload());
    }

    Bytes result;
    target.encode(result);
    // The result is built in a local vector and swapped in at the end, so cemi keeps its old
    // contents if decoding or encoding throws.
    cemi.swap(result);
}

void convertLDataEmiCToEmi1Emi2(const Bytes& cemi, Bytes& emi, unsigned char emiCode)
{
    cemi::L_Data source;
    source.decode(cemi);

    emi1::L_Data target;
    target.setMessageCode(emiCode);
    // The mirror of the rule above: cEMI code 0x11 always gives repeat 0 in EMI.
    target.setRepeat(source.getMessageCode() == 0x11 ? 0 : source.getRepeat());
    target.setPriority(source.getPriority());
    target.setAckRequest(source.getAckRequest());
    target.setConfirm(source.getConfirm());
    target.setSourceAddress(source.getSourceAddress());
    target.setDestinationAddress(source.getDestinationAddress());
    target.setDestinationAddressType(source.getDestinationAddressType());
    target.setHopCount(source.getHopCount());
    target.setTpci(source.getTpci());
    if (source.isDataTpdu()) {
        target.setApci(source.getApci());
        if (source.hasApciData())
            target.setApciData(source.getApciData());
        target.setPayload(source.getPayload());
    }

    // The NPDU length is recomputed from the payload when written; the EMI length nibble cannot
    // hold more than 15, so a longer NPDU is refused (Poco::RangeException) rather than cut.
    Bytes result;
    target.encode(result);
    // As above, emi changes only once encoding has succeeded.
    emi.swap(result);
}

}  // namespace vormek::knx
