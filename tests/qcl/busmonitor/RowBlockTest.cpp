// The window of the newest rows: trimming in steps of 125, the dropped rows handed out, and
// addressing by offset.
#include "vormek/access/busmonitor/RowBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace qcl {
namespace {

// Builds a row that carries only its number, so the checks can tell rows apart by it.
RowPtr rowNumbered(int number)
{
    auto row = std::make_shared<Row>();
    row->number = number;
    return row;
}

TEST(RowBlockTest, TheThousandAndFirstRowDropsTheOldest125)
{
    RowBlock block;
    std::vector<RowPtr> dropped;
    for (int i = 0; i < 1000; ++i)
        block.add(rowNumbered(i), dropped);
    // A full window of 1000 rows drops nothing; only the 1001st row triggers a trim.
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(block.at(0)->number, 0);
    EXPECT_EQ(block.at(999)->number, 999);
    EXPECT_EQ(block.at(1000), nullptr);
    // Adding row 1000 trims 125 rows from the front, leaving 876 rows addressed 125 to 1000.
    block.add(rowNumbered(1000), dropped);
    ASSERT_EQ(dropped.size(), 125u);
    EXPECT_EQ(dropped.front()->number, 0);
    EXPECT_EQ(dropped.back()->number, 124);
    // The offset counts the dropped rows, so addresses stay absolute: row 125 keeps address 125.
    EXPECT_EQ(block.offset(), 125);
    EXPECT_EQ(block.at(124), nullptr);
    EXPECT_EQ(block.at(125)->number, 125);
    EXPECT_EQ(block.at(1000)->number, 1000);
    EXPECT_EQ(block.at(1001), nullptr);
    EXPECT_EQ(block.at(-1), nullptr);
}

TEST(RowBlockTest, AnOffsetNumbersTheRowsToCome)
{
    RowBlock block;
    std::vector<RowPtr> dropped;
    block.add(rowNumbered(1), dropped);
    // Clearing empties the block and resets its offset to 0.
    block.clear();
    EXPECT_EQ(block.offset(), 0);
    EXPECT_EQ(block.at(0), nullptr);
    // On an empty block, offset 5000 makes the next added row answer at address 5000.
    block.setOffset(5000);
    EXPECT_EQ(block.at(5000), nullptr);
    block.add(rowNumbered(7), dropped);
    EXPECT_EQ(block.at(5000)->number, 7);
}

}  // namespace
}  // namespace qcl
