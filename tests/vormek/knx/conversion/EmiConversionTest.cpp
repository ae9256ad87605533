/*
 * Runs each row of a table of byte vectors through one of four EMI/cEMI converters. Each row is
 * then checked for either its exact output bytes or its exception class and message. The
 * parameterized test decodes the hex input with hexBytes and picks the converter from the row's
 * direction through convert. For byte rows it compares hexText of the output with the expected
 * string. For every failure row it also requires the output vector to keep what it held before the
 * call. A separate test probes the single-code validators directly.
 */
#include "support/HexBytes.h"

#include "knx/EmiConversion.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using talvo::test::hexBytes;
using talvo::test::hexText;
using Bytes = std::vector<unsigned char>;

// Selects which converter convert calls; only Emi1ToCEmi makes use of the case's layer field.
enum class Direction
{
    Emi1ToCEmi,
    Emi2ToCEmi,
    CEmiToEmi1,
    CEmiToEmi2,
};

// What a conversion gives: the output bytes, or the failure's class and text.
enum class Outcome
{
    Bytes,
    InvalidArgument,
    Range,
    InvalidBuffer,
};

// One table row; name also becomes the gtest parameter name through the lambda in
// INSTANTIATE_TEST_SUITE_P, so it must be unique and made only of letters, digits and underscores.
struct ConversionCase
{
    const char* name;
    Direction direction;
    unsigned int layer;  // EMI1 to cEMI only
    const char* input;
    Outcome outcome;
    // For byte rows this is compared as a string with hexText of the output, so its spacing and
    // letter case must match what hexText writes; for the Range row it is never read.
    const char* expected;  // output bytes, or the failure text (empty: any text)
};

// Rows with a failure outcome rely on the converter throwing before it writes to output; the row
// named for an NPDU beyond the EMI length is the only one expecting a RangeException, and its text
// is not checked.
const ConversionCase Cases[] = {
    // L_Data re-layouts.
    {"Emi1LDataIndToCEmi", Direction::Emi1ToCEmi, 1, "49 BC 11 01 0A 01 E1 00 81", Outcome::Bytes,
     "29 00 BC E0 11 01 0A 01 01 00 81"},
    {"CEmiLDataIndBackToEmi1", Direction::CEmiToEmi1, 0, "29 00 BC E0 11 01 0A 01 01 00 81", Outcome::Bytes,
     "49 BC 11 01 0A 01 E1 00 81"},
    {"CEmiLDataReqToEmi2ClearsRepeat", Direction::CEmiToEmi2, 0, "11 00 BC E0 00 00 0A 01 01 00 80", Outcome::Bytes,
     "11 9C 00 00 0A 01 E1 00 80"},
    {"Emi2LDataReqToCEmiSetsRepeat", Direction::Emi2ToCEmi, 0, "11 9C 00 00 0A 01 E1 00 80", Outcome::Bytes,
     "11 00 BC E0 00 00 0A 01 01 00 80"},
    {"CEmiAdditionalInfoIsDropped", Direction::CEmiToEmi2, 0, "29 03 01 01 FF BC E0 11 01 0A 01 01 00 81",
     Outcome::Bytes, "29 BC 11 01 0A 01 E1 00 81"},
    {"Emi2TConnectControlTpdu", Direction::Emi2ToCEmi, 0, "2E B0 11 01 11 05 60 80", Outcome::Bytes,
     "2E 00 B0 60 11 01 11 05 00 80"},
    // Bus-monitor indications.
    {"Emi1BusmonToCEmi", Direction::Emi1ToCEmi, 2, "49 0B 12 34 B0 11 01 00 00 60 00 00", Outcome::Bytes,
     "2B 07 03 01 0B 04 02 12 34 B0 11 01 00 00 60 00 00"},
    {"Emi1BusmonTooShort", Direction::Emi1ToCEmi, 2, "49 0B 12", Outcome::InvalidBuffer, "Invalid Buffer"},
    // Message code tables; other messages keep their bytes.
    {"Emi1CodeByLinkLayer", Direction::Emi1ToCEmi, 1, "4E B0 11 01 11 05 60 80", Outcome::Bytes,
     "2E 00 B0 60 11 01 11 05 00 80"},
    {"Emi1CodeByTransportLayer", Direction::Emi1ToCEmi, 8, "49 01 02", Outcome::Bytes, "89 01 02"},
    {"Emi1CodeByApplicationLayer", Direction::Emi1ToCEmi, 16, "49 01 02", Outcome::Bytes, "D2 01 02"},
    {"Emi1GetValueReqInAnyLayer", Direction::Emi1ToCEmi, 2, "4C 01 01 04", Outcome::Bytes, "AC 01 01 04"},
    {"Emi1GetValueCon", Direction::Emi1ToCEmi, 1, "4B 01 01 04 42", Outcome::Bytes, "AB 01 01 04 42"},
    {"Emi1ResetInd", Direction::Emi1ToCEmi, 1, "A0", Outcome::Bytes, "F0"},
    {"Emi1LayerUnknown", Direction::Emi1ToCEmi, 0, "49 01", Outcome::InvalidArgument, "The layer is unknown."},
    {"Emi1NoCodeInBusmon", Direction::Emi1ToCEmi, 2, "4D 01", Outcome::InvalidArgument,
     "EMI1 code could not convert to cEMI code"},
    {"Emi1NoCodeInOtherLayer", Direction::Emi1ToCEmi, 4, "49 01", Outcome::InvalidArgument,
     "EMI1 code could not convert to cEMI code"},
    {"Emi1InvalidCode", Direction::Emi1ToCEmi, 1, "29 00", Outcome::InvalidArgument, "Invalid EMI1 code"},
    {"Emi2ResetInd", Direction::Emi2ToCEmi, 0, "A0 01 02", Outcome::Bytes, "F0 01 02"},
    {"Emi2TConnectConKeepsCode", Direction::Emi2ToCEmi, 0, "86 00 00 00 00 00", Outcome::Bytes,
     "86 00 00 00 00 00"},
    {"Emi2NoCEmiCode", Direction::Emi2ToCEmi, 0, "01 00", Outcome::InvalidArgument,
     "EMI2 code could not convert to cEMI code"},
    {"Emi2InvalidCode", Direction::Emi2ToCEmi, 0, "C0", Outcome::InvalidArgument, "Invalid EMI2 code"},
    {"CEmiResetToEmi2", Direction::CEmiToEmi2, 0, "F0", Outcome::Bytes, "A0"},
    {"CEmiResetToEmi1", Direction::CEmiToEmi1, 0, "F0", Outcome::Bytes, "A0"},
    {"CEmiSetValueToEmi1", Direction::CEmiToEmi1, 0, "A6 01 01 0D FF", Outcome::Bytes, "46 01 01 0D FF"},
    {"CEmiPeiSwitchToEmi2", Direction::CEmiToEmi2, 0, "A9 00 18 34 56 78 0A", Outcome::Bytes,
     "A9 00 18 34 56 78 0A"},
    {"CEmiNoEmi1Code", Direction::CEmiToEmi1, 0, "2F 00", Outcome::InvalidArgument,
     "cEMI code could not convert to EMI1 code"},
    {"CEmiNoEmi2Code", Direction::CEmiToEmi2, 0, "FC 00 00 01 53 10 01", Outcome::InvalidArgument,
     "cEMI code could not convert to EMI2 code"},
    {"CEmiInvalidCode", Direction::CEmiToEmi1, 0, "00", Outcome::InvalidArgument, "Invalid cEMI code"},
    // Inputs too short or too long for the layouts.
    {"EmptyEmi1", Direction::Emi1ToCEmi, 1, "", Outcome::InvalidBuffer, "Invalid Buffer"},
    {"EmptyCEmi", Direction::CEmiToEmi2, 0, "", Outcome::InvalidBuffer, "Invalid Buffer"},
    {"TruncatedEmiLData", Direction::Emi2ToCEmi, 0, "29 BC 11 01", Outcome::InvalidBuffer, "Invalid Buffer"},
    {"CEmiNpduBeyondEmiLength", Direction::CEmiToEmi2, 0,
     "11 00 BC E0 00 00 11 05 10 43 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", Outcome::Range, ""},
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The switch has no default, so a Direction value outside the four listed would run no conversion
// and leave output as it was.
void convert(const ConversionCase& c, const Bytes& input, Bytes& output)
{
    switch (c.direction) {
    case Direction::Emi1ToCEmi:
        // The same EMI1 input maps to different cEMI codes depending on layer: input 49 01 02
        // yields 89 01 02 with layer 8 and D2 01 02 with layer 16, while layer 0 throws.
        vormek::knx::convertEmi1ToEmiC(input, output, c.layer);
        break;
    case Direction::Emi2ToCEmi:
        vormek::knx::convertEmi2ToEmiC(input, output);
        break;
    case Direction::CEmiToEmi1:
        vormek::knx::convertEmiCToEmi1(input, output);
        break;
    case Direction::CEmiToEmi2:
        vormek::knx::convertEmiCToEmi2(input, output);
        break;
    }
}

class EmiConversionTest : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(EmiConversionTest, ConvertsOrFailsAsTheTablesSay)
{
    const ConversionCase& c = GetParam();
    const Bytes input = hexBytes(c.input);
    // A failed conversion leaves the output as it was.
    const Bytes untouched = hexBytes("DE AD");
    // Starting from a non-empty sentinel means a converter that cleared or resized output before
    // failing would trip the check at the end.
    Bytes output = untouched;
    switch (c.outcome) {
    case Outcome::Bytes:
        convert(c, input, output);
        // Byte rows return here and skip the final untouched check, since their output is meant to
        // change.
        EXPECT_EQ(hexText(output), c.expected);
        return;
    case Outcome::InvalidArgument:
        // A converter that does not throw reaches FAIL, which records a fatal failure and returns;
        // an exception of another class escapes the catch and gtest reports it as uncaught.
        try {
            convert(c, input, output);
            FAIL() << "no exception";
        } catch (const Poco::InvalidArgumentException& e) {
            EXPECT_EQ(e.message(), c.expected);
            // The code is pinned to 0 as well, so throwing with any nonzero code fails the row.
            EXPECT_EQ(e.code(), 0);
        }
        break;
    case Outcome::Range:
        // Only the exception class is checked here; the row's expected text is ignored.
        EXPECT_THROW(convert(c, input, output), Poco::RangeException);
        break;
    case Outcome::InvalidBuffer:
        try {
            convert(c, input, output);
            FAIL() << "no exception";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
        break;
    }
    // Reached by every failure outcome, never by byte rows.
    EXPECT_EQ(output, untouched);
}

INSTANTIATE_TEST_SUITE_P(Vectors, EmiConversionTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// Probes single codes on each side of what each validator accepts; 0xC0 is rejected for EMI2,
// matching the Emi2InvalidCode row whose input is C0.
TEST(EmiCodeCheck, AcceptsTheCodesOfEachProtocolOnly)
{
    EXPECT_NO_THROW(vormek::knx::checkEmi1Code(0xA0));
    EXPECT_NO_THROW(vormek::knx::checkEmi1Code(0x4F));
    EXPECT_THROW(vormek::knx::checkEmi1Code(0x50), Poco::InvalidArgumentException);
    EXPECT_NO_THROW(vormek::knx::checkEmi2Code(0xC1));
    EXPECT_THROW(vormek::knx::checkEmi2Code(0xC0), Poco::InvalidArgumentException);
}

}  // namespace
