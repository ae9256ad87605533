/*
 * Checks snakeCaseToPascalCase. Each run of underscores is dropped and the letter after it is
 * raised, as is the first letter. Text after a dot keeps its case, and empty text and text that
 * starts with a digit come through unchanged.
 */
#include "core/NameCase.h"

#include <gtest/gtest.h>

namespace {

TEST(NameCaseTest, SnakeCaseBecomesPascalCase)
{
    const std::pair<std::string, std::string> cases[] = {
        {"number_of_items", "NumberOfItems"},
        {"date__year", "DateYear"},
        {"knx.ip.port_number", "Knx.ip.portNumber"},
        {"_leading", "Leading"},
        {"trailing_", "Trailing"},
        {"", ""},
        {"1st_value", "1stValue"},
    };
    // The input text is streamed into each failure message, so a failing case names itself.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qcl::snakeCaseToPascalCase(text), expected) << text;
}

} // namespace
