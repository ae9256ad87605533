// KNX address levels and texts in both directions, with their errors.
#include "knx/AddressText.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <functional>

using namespace vormek::knx;

namespace {

// The text of the Poco::Exception (code 0) that the call throws.
std::string failureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Poco::SyntaxException& e) {
        // Poco::SyntaxException derives from Poco::Exception, so this handler has to come before
        // the general one; for it only the kind is reported, not the message.
        return "syntax";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.code(), 0);
        return e.message();
    }
    // An empty text means the call returned without throwing, so it can never match a failure text
    // expected in the tables below.
    return "";
}

}  // namespace

TEST(KnxAddressText, LevelsAreMaskedNeverRefused)
{
    // An individual address puts the area in bits 15-12, the line in 11-8 and the device in 7-0:
    // 1.1.5 gives 0x1000 | 0x0100 | 0x05 = 0x1105.
    EXPECT_EQ(makeIndividualAddress(1, 1, 5), 0x1105u);
    // Area 17 keeps only its low four bits, 17 & 0xF = 1, and no error is raised.
    EXPECT_EQ(getArea(makeIndividualAddress(17, 0, 0)), 1u);
    // Device 0x1FF is cut to 0xFF, and 15.15 fills the high byte, so the result is 0xFFFF.
    EXPECT_EQ(makeIndividualAddress(15, 15, 0x1FF), 0xFFFFu);
    // A three-level group address puts the main group in bits 15-11, the middle group in 10-8 and
    // the rest in 7-0: (1 << 11) | (2 << 8) | 3 = 0x0A03.
    EXPECT_EQ(makeGroupAddress(1, 2, 3), 0x0A03u);
    // The main group keeps five bits, so 33 & 0x1F = 1.
    EXPECT_EQ(getMainGroup(makeGroupAddress(33, 0, 0)), 1u);
    EXPECT_EQ(getMiddleGroup(0x0A03), 2u);
    EXPECT_EQ(getDevice(0x0A03), 3u);
    EXPECT_EQ(getLine(0x1205), 2u);
}

TEST(KnxAddressText, ParsesIndividualAddresses)
{
    EXPECT_EQ(parseIndividualAddress("1.1.5"), 0x1105);
    EXPECT_EQ(parseIndividualAddress("15.15.255"), 0xFFFF);
    // Blanks around each part are skipped, so the blank-filled text that formatAddress writes can
    // be read back.
    EXPECT_EQ(parseIndividualAddress(" 1. 1.  5"), 0x1105);
    // A text without dots is one part and is read as hexadecimal, so "1105" gives 0x1105, not
    // decimal 1105.
    EXPECT_EQ(parseIndividualAddress("1105"), 0x1105);  // one part is hexadecimal
    EXPECT_EQ(parseIndividualAddress("ffff"), 0xFFFF);

    struct Refused
    {
        const char* text;
        const char* failure;
    };
    // Parts out of range give "Invalid Address Bytes", a wrong count of parts gives "Format not
    // recognised", and an unreadable number gives a syntax error; "10000" read as hexadecimal is
    // 0x10000, one past sixteen bits.
    for (const Refused& refused : std::initializer_list<Refused>{
             {"16.0.0", "Invalid Address Bytes"},
             {"1.16.0", "Invalid Address Bytes"},
             {"1.1.256", "Invalid Address Bytes"},
             {"10000", "Invalid Address Bytes"},
             {"1.1", "Format not recognised"},
             {"1.1.1.1", "Format not recognised"},
             {"1/2/3", "syntax"},  // a group text is one part that is no hexadecimal number
             {"1.x.5", "syntax"},
             {"1..5", "syntax"},
         })
        EXPECT_EQ(failureText([&] { parseIndividualAddress(refused.text); }), refused.failure) << refused.text;
}

TEST(KnxAddressText, ParsesGroupAddresses)
{
    EXPECT_EQ(parseGroupAddress("1/2/3"), 0x0A03);
    EXPECT_EQ(parseGroupAddress("31/7/255"), 0xFFFF);
    // In two-level form the second part fills the low eleven bits, so 2047 = 0x7FF is its largest
    // value.
    EXPECT_EQ(parseGroupAddress("31/2047"), 0xFFFF);
    // 515 = 0x203 fills the middle and low groups together: (1 << 11) | 0x203 = 0x0A03, the same
    // address as 1/2/3.
    EXPECT_EQ(parseGroupAddress("1/515"), 0x0A03);
    EXPECT_EQ(parseGroupAddress(" 1 / 2 / 3 "), 0x0A03);
    EXPECT_EQ(parseGroupAddress("0A03"), 0x0A03);

    struct Refused
    {
        const char* text;
        const char* failure;
    };
    // 32 exceeds five bits, 2048 exceeds eleven, 8 exceeds three and 256 exceeds eight.
    for (const Refused& refused : std::initializer_list<Refused>{
             {"32/0", "Invalid Address Bytes"},
             {"0/2048", "Invalid Address Bytes"},
             {"0/8/0", "Invalid Address Bytes"},
             {"0/0/256", "Invalid Address Bytes"},
             {"10000", "Invalid Address Bytes"},
             {"1/2/3/4", "Format not recognised"},
             {"1.1.5", "syntax"},
         })
        EXPECT_EQ(failureText([&] { parseGroupAddress(refused.text); }), refused.failure) << refused.text;

    // parseGroupParts takes parts that are already split; an empty list has no accepted part
    // count.
    EXPECT_EQ(AddressText(true).parseGroupParts({"1", "2", "3"}), 0x0A03);
    EXPECT_EQ(failureText([&] { AddressText(true).parseGroupParts({}); }), "Format not recognised");
}

TEST(KnxAddressText, FormatsBothKinds)
{
    const AddressText individual(false);
    const AddressText group(true);
    // Hexadecimal gives four digits for either kind, and the padding flag makes no difference.
    EXPECT_EQ(group.formatAddress(0x0A03, AddressText::Hexadecimal, false), "0A03");
    EXPECT_EQ(individual.formatAddress(0x0005, AddressText::Hexadecimal, true), "0005");
    // 0x0A03 splits into main group 1 and the remaining eleven bits 0x203 = 515.
    EXPECT_EQ(group.formatAddress(0x0A03, AddressText::TwoLevel, false), "1/515");
    EXPECT_EQ(group.formatAddress(0x0A03, AddressText::ThreeLevel, false), "1/2/3");
    EXPECT_EQ(group.formatAddress(0x0A03, AddressText::ThreeLevel, true), "1/2/3");
    // For individual addresses the flag pads the parts to widths 2, 2 and 3 with zeros; without it
    // they are padded with blanks to the same widths.
    EXPECT_EQ(individual.formatAddress(0x1105, AddressText::ThreeLevel, true), "01.01.005");
    EXPECT_EQ(individual.formatAddress(0x1105, AddressText::ThreeLevel, false), " 1. 1.  5");
    EXPECT_EQ(individual.formatAddress(0xFFFF, AddressText::ThreeLevel, false), "15.15.255");
    EXPECT_EQ(formatIndividualAddressPlain(0x1105), "1.1.5");
    EXPECT_EQ(formatIndividualAddressPlain(0xFFFF), "15.15.255");
    EXPECT_EQ(formatIndividualAddressPlain(0), "0.0.0");

    // TwoLevel exists only for group addresses, whereas 3 is no display format at all, which gives
    // a different message.
    EXPECT_EQ(failureText([&] { individual.formatAddress(0x1105, AddressText::TwoLevel, false); }), "Unsupported format");
    EXPECT_EQ(failureText([&] { individual.formatAddress(0x1105, 3, false); }), "Unsupported display format");
    // The kind-specific formatters check the kind the AddressText was made for, true meaning
    // group.
    EXPECT_EQ(failureText([&] { group.formatIndividualThreeLevel(0x1105, true); }), "Unsupported format");
    EXPECT_EQ(failureText([&] { individual.formatGroupThreeLevel(0x0A03); }), "Unsupported format");

    EXPECT_EQ(formatGroupAddress(0xFFFF), "31/7/255");
    // The blank-filled text reads back to the same address.
    for (unsigned int address : {0x0000u, 0x1105u, 0xA0FFu, 0xFFFFu})
        EXPECT_EQ(parseIndividualAddress(formatIndividualAddress(address)), address);
}
