// Mask-version names, media, address-table and programming-mode classifications.
#include "knx/MaskVersion.h"

#include <gtest/gtest.h>

using namespace vormek::knx;

TEST(KnxMaskVersion, NamesAndTheirMap)
{
    EXPECT_EQ(getMaskVersionText(0x0705), "Twisted Pair System 7");
    EXPECT_EQ(getMaskVersionShortText(0x0705), "TP System 7");
    EXPECT_EQ(getMaskVersionText(0x1900), "Powerline <-> Twisted Pair Media Coupler");
    EXPECT_EQ(getMaskVersionShortText(0x091A), "IP Router");
    EXPECT_EQ(getMaskVersionText(0xFFFF), "Protected");
    // 0x0702 has no entry, even though 0x0700 and 0x0701 below both map to TP System 7.
    EXPECT_EQ(getMaskVersionText(0x0702), "Unknown");
    EXPECT_EQ(getMaskVersionShortText(0x20F0), "Unknown");

    std::map<unsigned int, std::string> texts{{0x1234, "kept"}, {0x0010, "replaced"}};
    // Entries are added and existing keys are overwritten (0x0010), while keys unknown to the
    // table (0x1234) are left in place.
    getMaskVersionTexts(texts);
    // The size is checked before the operator[] lookups, which would insert any key that is
    // missing.
    EXPECT_EQ(texts.size(), 38u);  // the 37 published entries and the one that was there
    EXPECT_EQ(texts[0x1234], "kept");
    EXPECT_EQ(texts[0x0010], "TP BCU 1.0");
    EXPECT_EQ(texts[0x20F0], "Unknown");
    EXPECT_EQ(texts[0x0700], "TP System 7");
    EXPECT_EQ(texts[0x0701], "TP System 7");
    EXPECT_EQ(texts[0x2920], "RF Cpl. 2.0");
    EXPECT_EQ(texts[0xFFFF], "Protected");
    // Apart from the kept foreign key and 0x20F0, every map entry equals getMaskVersionShortText,
    // so the map and the lookup agree.
    for (const auto& [mask, text] : texts) {
        if (mask != 0x1234 && mask != 0x20F0) {
            EXPECT_EQ(text, getMaskVersionShortText(mask));
        }
    }
}

TEST(KnxMaskVersion, MediumAddressTableAndProgrammingMode)
{
    // The medium is the top digit: 0x2705 gives 2, 0x57B0 gives 5 and 0x0010 gives 0. 0xFFFF is
    // the exception and comes back whole.
    EXPECT_EQ(getMediumFromMaskVersion(0x2705), 2u);
    EXPECT_EQ(getMediumFromMaskVersion(0x57B0), 5u);
    EXPECT_EQ(getMediumFromMaskVersion(0x0010), 0u);
    EXPECT_EQ(getMediumFromMaskVersion(0xFFFF), 0xFFFFu);

    // Each pair differs only in the lowest digit, yet the two masks land on opposite sides.
    EXPECT_TRUE(hasAddressTableInMemory(0x1012));
    EXPECT_TRUE(hasAddressTableInMemory(0x0310));
    EXPECT_FALSE(hasAddressTableInMemory(0x1011));
    EXPECT_FALSE(hasAddressTableInMemory(0x0311));

    EXPECT_EQ(getProgrammingModeAccess(0x0705), ProgrammingModeByMemory);
    EXPECT_EQ(getProgrammingModeAccess(0x2910), ProgrammingModeByMemory);
    EXPECT_EQ(getProgrammingModeAccess(0x57B0), ProgrammingModeByProperty);
    EXPECT_EQ(getProgrammingModeAccess(0x2920), ProgrammingModeByProperty);
    // These masks allow neither memory nor property access to the programming mode, and that
    // includes 0xFFFF and 0.
    for (unsigned int mask : {0x0310u, 0x0912u, 0x091Au, 0x2311u, 0xFFFFu, 0x0000u})
        EXPECT_EQ(getProgrammingModeAccess(mask), ProgrammingModeNotAccessible) << mask;
}
