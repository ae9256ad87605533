/*
 * Tests the FDSK code functions against fixed samples. They cover the CRC-4 helper, encoding a
 * 6-byte serial and a 16-byte key into a 36-character base32 code and decoding it back, and the
 * human form of six separated groups. They also cover the exception each bad input raises. decode
 * and decodeHumanReadable return the key first and the serial second, the reverse of encode's
 * argument order. Several tests also check that neither the code nor the key bytes reach an
 * exception's display text.
 */
#include "knxqr/Crc4.h"
#include "knxqr/FdskCode.h"
#include "knxqr/KnxQrException.h"
#include "algorithm/AlgorithmException.h"

#include "support/FdskSamples.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vormek::knxqr;
using talvo::test::toHex;
using talvo::test::knxqr::fdskSamples;
using talvo::test::knxqr::fromHex;

namespace {

// The RFC 4648 base32 alphabet. A character's index is the 5-bit value it carries, so index ^ mask
// flips bits inside one character, and any mask below 32 lands back inside the alphabet.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Takes the bytes of the text as written, without a terminating NUL, so "abc" gives three bytes.
std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Runs the call and returns the Poco exception it raised; fails the test when it raised none.
template <typename Expected>
Expected raisedBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Expected& e) {
        return e;
    }
    // Reached only when the call returned normally; an exception of another type is not caught
    // here and escapes to the test. The default-constructed exception returned after the failure
    // only lets the caller's own checks go on running.
    ADD_FAILURE() << "no " << Expected().name() << " raised";
    return Expected();
}

}  // namespace

TEST(Crc4Test, KnownValues)
{
    // The result fits in four bits, and the empty input gives 0.
    EXPECT_EQ(crc4({}), 0);
    EXPECT_EQ(crc4(bytesOf("abc")), 0x6);
    EXPECT_EQ(crc4(bytesOf("123456789")), 0xE);
}

TEST(FdskCodeTest, EncodesAsTheIndependentOracle)
{
    // Each sample is checked both ways: encode must give the sample's code, and decoding that code
    // must give back the same bytes.
    for (const auto& sample : fdskSamples()) {
        SCOPED_TRACE(sample.code);
        const auto serial = fromHex(sample.serialHex);
        const auto fdsk = fromHex(sample.fdskHex);
        EXPECT_EQ(encode(serial, fdsk), sample.code);

        // decode hands back the key first and the serial second.
        const auto [decodedFdsk, decodedSerial] = decode(sample.code);
        EXPECT_EQ(toHex(decodedFdsk), sample.fdskHex);
        EXPECT_EQ(toHex(decodedSerial), sample.serialHex);
    }
}

TEST(FdskCodeTest, HumanFormIsSixGroupsOfSixAndDecodesBack)
{
    // Sample 3's 36 characters split into six groups of six joined by five separators, 41
    // characters in all; removeSeparators turns that back into the plain code.
    const auto& sample = fdskSamples()[3];
    const std::string human = encodeHumanReadable(fromHex(sample.serialHex), fromHex(sample.fdskHex));
    EXPECT_EQ(human, "ACB2DM-WD2TIM-DMVDSS-CXMZ2Y-JE5CWH-ANB374");
    EXPECT_EQ(toHumanReadable(sample.code, ' '), "ACB2DM WD2TIM DMVDSS CXMZ2Y JE5CWH ANB374");
    EXPECT_EQ(removeSeparators(human, '-'), sample.code);

    const auto [fdsk, serial] = decodeHumanReadable(human);
    EXPECT_EQ(toHex(fdsk), sample.fdskHex);
    EXPECT_EQ(toHex(serial), sample.serialHex);

    // The separator positions are not checked, only that five of them leave 36 characters.
    const std::string shifted = "-" + sample.code.substr(0, 3) + "-" + sample.code.substr(3) + "---";
    EXPECT_EQ(toHex(decodeHumanReadable(shifted).first), sample.fdskHex);
}

TEST(FdskCodeTest, EveryChangeOfTheCarriedChecksumIsCaught)
{
    // Flips bit 0 of the last character's 5-bit value. 36 characters carry 180 bits, four more
    // than the 22 bytes of serial and key, and this change must be refused with code 0x100001.
    const std::string code = fdskSamples()[2].code;
    const size_t last = code.size() - 1;
    const size_t value = kAlphabet.find(code[last]);
    std::string flipped = code;
    flipped[last] = kAlphabet[value ^ 1];
    EXPECT_EQ(raisedBy<ChecksumException>([&] { decode(flipped); }).code(), 0x100001);

    // A CRC of degree 4 catches every burst of up to four flipped bits, so every such change inside
    // one character, wherever it stands, is refused.
    for (size_t position = 0; position < code.size(); ++position) {
        const size_t original = kAlphabet.find(code[position]);
        for (size_t burst : {1u, 3u, 7u, 15u}) {
            // Each burst is shifted left while it fits in five bits. For example, 7 gives masks 7,
            // 14 and 28, and then 56 ends the loop. The four bursts give 14 masks per position.
            for (size_t mask = burst; mask < 32; mask <<= 1) {
                std::string changed = code;
                changed[position] = kAlphabet[original ^ mask];
                EXPECT_THROW(decode(changed), ChecksumException) << "position " << position << " mask " << mask;
            }
        }
    }
}

TEST(FdskCodeTest, BadTextsRaiseTheirErrorAndNeverAKey)
{
    const std::string code = fdskSamples()[3].code;
    const std::string human = toHumanReadable(code, '-');
    auto replaced = [](std::string text, size_t at, char c) {
        text[at] = c;
        return text;
    };

    struct Case {
        const char* what;
        std::string text;
        bool human;
        int code;
        std::string name;
    };
    // Wrong plain lengths give 0x100104. Characters outside the alphabet (lower case, 0, 1, 8, 9,
    // NUL, non-ASCII, =) give the Base32 code 0x100001. A human text that is not 41 characters
    // long gives 0x100103. In "human six -" the last character becomes a sixth separator, so
    // removing all six leaves 35 characters and the plain-length error follows.
    const std::vector<Case> cases = {
        {"35 characters", code.substr(0, 35), false, 0x100104, "KnxQr invalid QR exception"},
        {"37 characters", code + "A", false, 0x100104, "KnxQr invalid QR exception"},
        {"empty", "", false, 0x100104, "KnxQr invalid QR exception"},
        {"lower case", replaced(code, 4, 'm'), false, 0x100001, "Base32 exception"},
        {"digit 0", replaced(code, 0, '0'), false, 0x100001, "Base32 exception"},
        {"digit 1", replaced(code, 10, '1'), false, 0x100001, "Base32 exception"},
        {"digit 8", replaced(code, 20, '8'), false, 0x100001, "Base32 exception"},
        {"digit 9", replaced(code, 35, '9'), false, 0x100001, "Base32 exception"},
        {"NUL", replaced(code, 7, '\0'), false, 0x100001, "Base32 exception"},
        {"non-ASCII", replaced(code, 7, '\xC4'), false, 0x100001, "Base32 exception"},
        {"= inside", replaced(code, 12, '='), false, 0x100001, "Base32 exception"},
        {"= at the end", replaced(code, 35, '='), false, 0x100001, "Base32 exception"},
        {"all =", std::string(36, '='), false, 0x100001, "Base32 exception"},
        {"human 40", human.substr(0, 40), true, 0x100103, "KnxQr invalid human readable QR exception"},
        {"human 42", human + "-", true, 0x100103, "KnxQr invalid human readable QR exception"},
        {"human six -", replaced(human, 40, '-'), true, 0x100104, "KnxQr invalid QR exception"},
        {"human lower case", replaced(human, 0, 'a'), true, 0x100001, "Base32 exception"},
        {"human wrong check", replaced(human, 40, 'Z'), true, 0x100001, "KnxQr checksum exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.human)
                decodeHumanReadable(c.text);
            else
                decode(c.text);
            // Reached only if the text decoded, which no bad text may do.
            ADD_FAILURE() << "decoded";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.name()), c.name);
            // Neither the code nor any group of it may reach an error text.
            for (size_t group = 0; group < code.size(); group += 6)
                EXPECT_EQ(e.displayText().find(code.substr(group, 6)), std::string::npos) << e.displayText();
        }
    }
}

TEST(FdskCodeTest, ExceptionFamilies)
{
    // A one-character text is caught as InvalidParamException by both decoders, so the length
    // errors belong to that family; a lower-case text belongs to AlgorithmException instead.
    EXPECT_THROW(decode("A"), InvalidParamException);
    EXPECT_THROW(decodeHumanReadable("A"), InvalidParamException);
    EXPECT_THROW(decode(std::string(36, 'a')), vormek::algorithm::AlgorithmException);

    // Every character is in the alphabet, so only the checksum can make this text fail.
    const auto checksum = raisedBy<ChecksumException>([] { decode("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB"); });
    const KnxQrException& base = checksum;
    EXPECT_STREQ(base.name(), "KnxQr checksum exception");
    // clone and rethrow must keep the dynamic type, so the copy held as Poco::Exception still
    // throws ChecksumException.
    std::unique_ptr<Poco::Exception> copy(base.clone());
    EXPECT_THROW(copy->rethrow(), ChecksumException);
    EXPECT_STREQ(KnxQrException().name(), "vormekKnxQr exception");
    EXPECT_STREQ(InvalidParamException().name(), "KnxQr invalid parameter exception");
    EXPECT_STREQ(vormek::algorithm::AlgorithmException().name(), "vormekAlgorithm exception");
}

TEST(FdskCodeTest, TextLengthChecksOfTheFormConverters)
{
    // toHumanReadable takes only the 36-character plain code and removeSeparators only a
    // 41-character human text; 35 falls one short and 42 one over.
    EXPECT_EQ(raisedBy<InvalidQRException>([] { toHumanReadable(std::string(35, 'A'), '-'); }).code(), 0x100104);
    EXPECT_EQ(raisedBy<InvalidQRHumanException>([] { removeSeparators(std::string(42, 'A'), '-'); }).code(),
              0x100103);
    // Separators are removed wherever they stand.
    EXPECT_EQ(removeSeparators("-----" + std::string(36, 'B'), '-'), std::string(36, 'B'));
}

TEST(FdskCodeTest, WrongInputSizesAreRefusedAndTheKeyIsNotShown)
{
    // Valid sizes are 6 serial bytes and 16 key bytes; each pair below makes exactly one of them
    // one byte short or one byte long.
    const std::vector<unsigned char> serial(6, 0x12);
    const std::vector<unsigned char> fdsk(16, 0xAB);
    for (const auto& [s, k] : {std::pair{std::vector<unsigned char>(5, 0x12), fdsk},
                               std::pair{std::vector<unsigned char>(7, 0x12), fdsk},
                               std::pair{serial, std::vector<unsigned char>(15, 0xAB)},
                               std::pair{serial, std::vector<unsigned char>(17, 0xAB)}}) {
        // Structured bindings cannot be captured by name in C++17, so the lambda binds references
        // to s and k through init-captures.
        const auto e = raisedBy<InvalidParamException>([&s = s, &k = k] { encode(s, k); });
        // Every key byte is 0xAB, so "ab" or "AB" in the text would show key bytes in hex.
        EXPECT_EQ(e.displayText().find("ab"), std::string::npos) << e.displayText();
        EXPECT_EQ(e.displayText().find("AB"), std::string::npos) << e.displayText();
        EXPECT_THROW(encodeHumanReadable(s, k), InvalidParamException);
    }
}
