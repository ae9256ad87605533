/*
 * Checks that redactedCemiHex and redactedKnxNetIpHex turn a telegram into a hex dump in which the
 * key bytes of key-carrying services appear as "**", while any other frame comes back whole. The
 * first test runs a table of cEMI frames against their expected dumps, including short and
 * malformed input. The second puts one such frame behind each of two KNXnet/IP headers, then
 * checks frames that must not be touched.
 */
#include "access/ip/details/TelegramRedaction.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using talvo::test::hexBytes;

TEST(TelegramRedaction, KeysOfAuthorizeAndKeyWriteAreBlanked)
{
    // One row of the table: name labels the failure trace, cemi is the input frame as hex text and
    // dump is the exact text expected back, so single spaces and upper-case letters are part of
    // what is checked.
    struct Case {
        const char* name;
        const char* cemi;
        const char* dump;
    };
    const Case cases[] = {
        {"A_Authorize_Request in L_Data.req", "11 00 B0 60 00 00 11 05 06 43 D1 00 11 22 33 44",
         "11 00 B0 60 00 00 11 05 06 43 D1 00 ** ** ** **"},
        {"A_Key_Write in T_Data_Connected.req", "41 00 00 00 00 00 00 00 06 47 D3 03 AA BB CC DD",
         "41 00 00 00 00 00 00 00 06 47 D3 03 ** ** ** **"},
        {"additional information before the frame", "29 02 01 00 B0 60 11 05 00 01 06 43 D1 00 11 22 33 44",
         "29 02 01 00 B0 60 11 05 00 01 06 43 D1 00 ** ** ** **"},
        {"key cut short by the telegram's end", "11 00 B0 60 00 00 11 05 06 43 D1 00 11 22",
         "11 00 B0 60 00 00 11 05 06 43 D1 00 ** **"},
        {"other services are dumped whole", "11 00 BC E0 00 00 0A 01 01 00 81", "11 00 BC E0 00 00 0A 01 01 00 81"},
        {"A_Authorize_Response keeps its level", "29 00 B0 60 11 05 00 01 02 43 D2 03", "29 00 B0 60 11 05 00 01 02 43 D2 03"},
        {"local management is not L_Data", "FC 00 00 01 D1 10 01 11 22 33 44", "FC 00 00 01 D1 10 01 11 22 33 44"},
        {"FDSK write to the security object", "11 00 B0 60 00 00 11 05 0A 41 D4 00 11 00 10 FA 00 02 AB CD",
         "11 00 B0 60 00 00 11 05 0A 41 D4 00 11 00 10 FA ** ** ** **"},
        {"production item answer keeps its return code", "29 00 B0 60 11 05 00 01 09 41 D6 C3 88 00 10 35 00 00 02 99",
         "29 00 B0 60 11 05 00 01 09 41 D6 C3 88 00 10 35 00 ** ** **"},
        {"other function properties are dumped whole", "11 00 B0 60 00 00 11 05 08 41 D5 00 11 00 10 01 00 01",
         "11 00 B0 60 00 00 11 05 08 41 D5 00 11 00 10 01 00 01"},
        {"too short to hold an APCI", "11 00 B0", "11 00 B0"},
        {"additional information beyond the end", "11 FF 00", "11 FF 00"},
    };
    for (const Case& c : cases) {
        // Without the trace a failing row would show only its bytes, not which case it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vormek::access::redactedCemiHex(hexBytes(c.cemi)), c.dump);
    }
    // An empty frame yields an empty dump rather than a throw.
    EXPECT_EQ(vormek::access::redactedCemiHex({}), "");
}

TEST(TelegramRedaction, KeysInsideKnxNetIpDataRequestsAreBlanked)
{
    // The same frame as the first table row, so both wrappers must blank the same four bytes.
    const std::string cemi = "11 00 B0 60 00 00 11 05 06 43 D1 00 11 22 33 44";
    const std::string redacted = "11 00 B0 60 00 00 11 05 06 43 D1 00 ** ** ** **";
    // TUNNELLING_REQUEST and DEVICE_CONFIGURATION_REQUEST carry the telegram after their connection header.
    EXPECT_EQ(vormek::access::redactedKnxNetIpHex(hexBytes("06 10 04 20 00 1A 04 01 00 00 " + cemi)),
              "06 10 04 20 00 1A 04 01 00 00 " + redacted);
    EXPECT_EQ(vormek::access::redactedKnxNetIpHex(hexBytes("06 10 03 10 00 1A 04 01 00 00 " + cemi)),
              "06 10 03 10 00 1A 04 01 00 00 " + redacted);
    // Other frames and a connection header that claims more than there is are dumped whole.
    EXPECT_EQ(vormek::access::redactedKnxNetIpHex(hexBytes("06 10 02 07 00 10 01 00 08 01 0A C9 00 02 0E 57")),
              "06 10 02 07 00 10 01 00 08 01 0A C9 00 02 0E 57");
    EXPECT_EQ(vormek::access::redactedKnxNetIpHex(hexBytes("06 10 04 20 00 0A FF 01 00 00")),
              "06 10 04 20 00 0A FF 01 00 00");
}
