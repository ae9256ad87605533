// Return-code texts and the error test.
#include "describe/ReturnCodes.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

TEST(ReturnCodes, LongAndShortTextsWithUnknownOutsideTheTable)
{
    // Each tuple is code, long text and short text. Codes between table entries (0x01, 0x5F, 0xF0)
    // read "Unknown" in both forms. Two long texts can share one short text: 0x00 and 0x20 both
    // read "Success".
    const std::vector<std::tuple<unsigned char, std::string, std::string>> cases{
        {0x00, "Success", "Success"},          {0x20, "Update success", "Success"},
        {0xA0, "Invalid update command", "InvalidCommand"},
        {0xF1, "Memory error", "Memory"},      {0xF4, "Device capabilities", "Capabilities"},
        {0xF9, "Temporarily not available", "TempNotAvailable"},
        {0xFD, "Void address", "VoidAddr"},    {0xFE, "Type conflict", "TypeConflict"},
        {0xFF, "Error", "Error"},              {0x01, "Unknown", "Unknown"},
        {0x5F, "Unknown", "Unknown"},          {0xF0, "Unknown", "Unknown"}};
    for (const auto& [code, text, shortText] : cases) {
        EXPECT_EQ(vormek::knx::getReturnCodeText(code), text) << int(code);
        EXPECT_EQ(vormek::knx::getReturnCodeShortText(code), shortText) << int(code);
    }
}

TEST(ReturnCodes, ErrorFromSixtyHexUp)
{
    // Every byte is swept: codes below 0x60 are not errors and 0x60 to 0xFF are, whether or not
    // they have a text.
    for (unsigned int code = 0; code <= 0xFF; ++code)
        EXPECT_EQ(vormek::knx::isReturnCodeError(static_cast<unsigned char>(code)), code >= 0x60) << code;
}

}  // namespace
