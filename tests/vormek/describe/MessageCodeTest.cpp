// Message-code names and classifications, interface protocol names, property error texts and the
// programming-mode bit.
#include "describe/MessageCodes.h"
#include "describe/ProgrammingMode.h"
#include "describe/PropertyErrorTexts.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek::knx;

// Spot checks of single names come first. The sweep then covers every code up to 0x1FF, so the two
// counts pin down the whole table, and codes wider than a byte, such as 0x111, must read
// "Unknown".
TEST(MessageCodes, NamesAndKnownCodes)
{
    EXPECT_EQ(cemi::getMessageCodeName(0x11), "L-Data.req");
    EXPECT_EQ(cemi::getMessageCodeName(0x2B), "L-Busmon.ind");
    EXPECT_EQ(cemi::getMessageCodeName(0x44), "T-Disonnect.req");
    EXPECT_EQ(cemi::getMessageCodeName(0xFC), "M-PropRead.req");
    EXPECT_EQ(cemi::getMessageCodeName(0x12), "Unknown");
    EXPECT_EQ(cemi::getMessageCodeName(0x00), "Unknown");
    EXPECT_EQ(cemi::getMessageCodeName(0x111), "Unknown");

    // named counts the codes that have a name, and known counts the codes that checkMessageCode
    // accepts.
    unsigned int named = 0;
    unsigned int known = 0;
    for (unsigned int code = 0; code <= 0x1FF; ++code) {
        if (cemi::getMessageCodeName(code) != "Unknown")
            ++named;
        try {
            cemi::checkMessageCode(code);
            ++known;
            // Any code that passes the check must also have a name, so the accepted codes are a
            // subset of the named ones.
            EXPECT_NE(cemi::getMessageCodeName(code), "Unknown") << code;
        } catch (const Poco::InvalidArgumentException& e) {
            // A rejected code must throw InvalidArgumentException with exactly this message and
            // exception code 0.
            EXPECT_EQ(e.message(), "Invalid cEMI code");
            EXPECT_EQ(e.code(), 0);
        }
    }
    // 79 named against 75 accepted means exactly four codes have a name yet still fail the check.
    EXPECT_EQ(named, 79u);
    EXPECT_EQ(known, 75u);
    // 0x85 passes, while 0x86, 0x88, 0x8E and 0x8F close to it are rejected, as are the byte
    // bounds 0x00 and 0xFF.
    EXPECT_NO_THROW(cemi::checkMessageCode(0x85));
    for (unsigned int code : {0x86u, 0x88u, 0x8Eu, 0x8Fu, 0x00u, 0xFFu})
        EXPECT_THROW(cemi::checkMessageCode(code), Poco::InvalidArgumentException) << code;
}

TEST(MessageCodes, Classifications)
{
    for (unsigned int code = 0; code <= 0xFF; ++code) {
        // The management set is 0xF0, 0xF1 and the run 0xF5 to 0xFC, ten codes in all; every other
        // byte must report false.
        const bool management = code == 0xF0 || code == 0xF1 || (code >= 0xF5 && code <= 0xFC);
        EXPECT_EQ(cemi::isManagementMessageCode(code), management) << code;
        // The transport set is exactly four codes, and the loop checks both predicates for all 256
        // byte values.
        const bool transport = code == 0x41 || code == 0x4A || code == 0x89 || code == 0x94;
        EXPECT_EQ(cemi::isTransportMessageCode(code), transport) << code;
    }
    // Protocol numbers 1, 2, 4 and 16 have names, and 0, 3 and 8 fall back to "Unknown".
    EXPECT_EQ(getEmiTypeName(1), "EMI 1");
    EXPECT_EQ(getEmiTypeName(2), "EMI 2");
    EXPECT_EQ(getEmiTypeName(4), "cEMI");
    EXPECT_EQ(getEmiTypeName(16), "None");
    for (unsigned int protocol : {0u, 3u, 8u})
        EXPECT_EQ(getEmiTypeName(protocol), "Unknown");
}

TEST(PropertyErrorTexts, LongAndShortTexts)
{
    // Long texts outside the table read "Unknown error (n)" with the code in decimal, here 11.
    EXPECT_EQ(getPropertyErrorText(0), "Unspecified error");
    EXPECT_EQ(getPropertyErrorText(7), "Property not exist");
    EXPECT_EQ(getPropertyErrorText(10), "Value temporarily not writable");
    EXPECT_EQ(getPropertyErrorText(11), "Unknown error (11)");
    // Short texts outside the table read "Unknown (n)", checked at 200 and at the top byte 255.
    EXPECT_EQ(getPropertyErrorShortText(9), "PropIdxRange");
    EXPECT_EQ(getPropertyErrorShortText(10), "ValueTempNotWriteable");
    EXPECT_EQ(getPropertyErrorShortText(200), "Unknown (200)");
    EXPECT_EQ(getPropertyErrorShortText(255), "Unknown (255)");
}

TEST(ProgrammingMode, OnlyBitZeroChanges)
{
    // Only bit 0 changes: clearing it in 0xFF gives 0xFE, setting it in 0x80 gives 0x81, and
    // setting an already set bit leaves 0x01 as it was.
    EXPECT_EQ(setProgrammingModeBit(0xFF, false), 0xFE);
    EXPECT_EQ(setProgrammingModeBit(0x80, true), 0x81);
    EXPECT_EQ(setProgrammingModeBit(0x01, true), 0x01);
    EXPECT_TRUE(getProgrammingModeBit(0x81));
    EXPECT_FALSE(getProgrammingModeBit(0xFE));
}
