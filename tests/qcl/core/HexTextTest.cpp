// Hex text of bytes and back, and the byte validator's fix-up.
#include "core/ByteValidator.h"
#include "core/HexText.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using namespace qcl;

namespace {

using Bytes = std::vector<unsigned char>;

// One reading case: the text, the separator passed with it, and the bytes hexToBytes must return.
struct HexCase {
    std::string text;
    std::string separator;
    Bytes bytes;
};

}  // namespace

// The cases expect an optional 0x or 0X prefix and either case of digits, and surrounding or
// repeated separators to be skipped. With an empty separator the text is read in pairs, so "0A1B"
// gives 0x0A, 0x1B. With a separator each piece is one byte, so "0X7 a" gives 0x07, 0x0A. "0A;1B
// 2C" with "; " shows that either character splits the text.
TEST(HexTextTest, ReadsPiecesAndPairs)
{
    const HexCase cases[] = {
        {"0A 1B", " ", {0x0A, 0x1B}},
        {"0x0A,1b", ",", {0x0A, 0x1B}},
        {"0A1B", "", {0x0A, 0x1B}},
        {"0a1b", "", {0x0A, 0x1B}},
        {"  0A   1B  ", " ", {0x0A, 0x1B}},
        {"1FF", " ", {0xFF}},
        {"0X7 a", " ", {0x07, 0x0A}},
        {"0A;1B 2C", "; ", {0x0A, 0x1B, 0x2C}},
        {"", " ", {}},
        {"", "", {}},
        {"   ", " ", {}},
    };
    for (const HexCase& c : cases)
        EXPECT_EQ(hexToBytes(c.text, c.separator), c.bytes) << "'" << c.text << "' with '" << c.separator << "'";
}

TEST(HexTextTest, RefusesUnreadableTextWithItsMessage)
{
    // Each of these must throw; with an empty separator, "0A1" leaves an odd digit and "0A 1B"
    // contains a space that is not a separator.
    const std::pair<std::string, std::string> cases[] = {
        {"0A1", ""}, {"0G", " "}, {"0G", ""}, {"0A 1B", ""}, {"0x", " "}, {"-1", " "},
        {"+1", " "}, {"0A,1 B", ","}, {"123456789", " "}, {"0x0x1", " "},
    };
    for (const auto& [text, separator] : cases) {
        try {
            hexToBytes(text, separator);
            // ADD_FAILURE rather than FAIL, so one text that is read does not stop the remaining
            // cases from being checked.
            ADD_FAILURE() << "'" << text << "' was read";
        } catch (const Poco::Exception& e) {
            // Every refusal carries the same message and code 0, whatever the cause.
            EXPECT_EQ(e.message(), "Could not convert hex string to vector");
            EXPECT_EQ(e.code(), 0);
        }
    }
}

TEST(HexTextTest, WritesPairsEachFollowedByTheSeparator)
{
    // Every pair is followed by the separator, the last one included, so a space separator leaves
    // a trailing space.
    EXPECT_EQ(bytesToHex({0x00, 0xFF}, " "), "00 FF ");
    EXPECT_EQ(bytesToHex({0x00, 0xFF}, ""), "00FF");
    EXPECT_EQ(bytesToHex({}, " "), "");
    EXPECT_EQ(byteArrayToHex(QByteArray::fromHex("0a1b"), " "), QStringLiteral("0A 1B "));
    // The reader skips the trailing separator that the writer leaves.
    EXPECT_EQ(hexToByteArray(QStringLiteral("0A 1B "), " "), QByteArray::fromHex("0a1b"));
    const Bytes all = [] { Bytes b; for (int i = 0; i < 256; ++i) b.push_back(static_cast<unsigned char>(i)); return b; }();
    // Writing and then reading all 256 byte values must give them back unchanged.
    EXPECT_EQ(hexToBytes(bytesToHex(all, " "), " "), all);
    EXPECT_EQ(byteArrayToBytes(bytesToByteArray(all)), all);
}

TEST(ByteValidatorTest, FixesUpIntoPairs)
{
    ByteValidator validator;
    validator.setByteCount(2);
    struct Case {
        QString input;
        QString fixed;
        QValidator::State state;
    };
    // With two bytes expected, an odd last digit is padded with 0 and missing pairs are added as
    // "00", so "" becomes "00 00". Extra pairs are only split, as "1A2B3C" shows. Lower-case
    // digits keep their text but make the state Invalid.
    const Case cases[] = {
        {"1A2", "1A 20", QValidator::Acceptable},
        {"ZZ", "ZZ 00", QValidator::Invalid},
        {"", "00 00", QValidator::Acceptable},
        {"1A 2B", "1A 2B", QValidator::Acceptable},
        {"1a 2b", "1a 2b", QValidator::Invalid},
        {"1A2B3C", "1A 2B 3C", QValidator::Acceptable},
    };
    for (const Case& c : cases) {
        QString input = c.input;
        int position = 0;
        EXPECT_EQ(validator.validate(input, position), c.state) << c.input.toStdString();
        EXPECT_EQ(input, c.fixed) << c.input.toStdString();
    }
    // With no bytes expected, even empty input is Invalid.
    validator.setByteCount(0);
    QString empty;
    int position = 0;
    EXPECT_EQ(validator.validate(empty, position), QValidator::Invalid);
}
