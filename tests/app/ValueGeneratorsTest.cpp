/*
 * Checks incrementValue, which adds one to a byte string with the last byte lowest, wrapping
 * without changing its length, and generateRandom, which returns the asked number of bytes.
 */
#include "app/device/ValueGenerators.h"

#include <gtest/gtest.h>

using namespace talvo;
using Bytes = std::vector<unsigned char>;

TEST(ValueGeneratorsTest, IncrementCarriesFromTheLastByteAndKeepsTheLength)
{
    EXPECT_EQ(incrementValue({0x00, 0xFA, 0x01, 0x02, 0x03, 0xFF}), (Bytes{0x00, 0xFA, 0x01, 0x02, 0x04, 0x00}));
    // All 0xFF wraps to all zero, since the carry out of the first byte is dropped.
    EXPECT_EQ(incrementValue({0xFF, 0xFF}), (Bytes{0x00, 0x00}));
    EXPECT_EQ(incrementValue({0x01, 0x7F}), (Bytes{0x01, 0x80}));
    EXPECT_TRUE(incrementValue({}).empty());
}

TEST(ValueGeneratorsTest, RandomBytesHaveTheCountAndDifferEachTime)
{
    EXPECT_TRUE(generateRandom(0).empty());
    const Bytes first = generateRandom(16);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_NE(first, generateRandom(16));
}
