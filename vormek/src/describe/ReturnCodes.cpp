/*
 * Looks up return-code display texts by a linear scan of one constant table that holds the long
 * and short text side by side, so the two lookups cannot drift apart. The error test does not use
 * the table; it applies a numeric threshold.
 */
#include "describe/ReturnCodes.h"

namespace vormek::knx {

namespace {

// One table row: a return code with its long and short text.
struct ReturnCodeTexts
{
    unsigned char code;
    const char* text;
    const char* shortText;
};

constexpr ReturnCodeTexts returnCodes[] = {
    {0x00, "Success", "Success"},
    {0x20, "Update success", "Success"},
    {0xA0, "Invalid update command", "InvalidCommand"},
    {0xF1, "Memory error", "Memory"},
    {0xF2, "Command invalid", "CmdInvalid"},
    {0xF3, "Command impossible", "CmdImpossible"},
    {0xF4, "Device capabilities", "Capabilities"},
    {0xF5, "Data overflow", "Overflow"},
    {0xF6, "Out of MinRange", "OutMin"},
    {0xF7, "Out of MaxRange", "OutMax"},
    {0xF8, "Void data", "VoidData"},
    {0xF9, "Temporarily not available", "TempNotAvailable"},
    {0xFA, "Write only", "WriteOnly"},
    {0xFB, "Read only", "ReadOnly"},
    {0xFC, "Access denied", "AccessDenied"},
    {0xFD, "Void address", "VoidAddr"},
    {0xFE, "Type conflict", "TypeConflict"},
    {0xFF, "Error", "Error"},
};

// Linear search over the 18 entries. Returns a pointer into the static table, which stays valid
// for the whole program, or nullptr when the code is absent.
const ReturnCodeTexts* findReturnCode(unsigned char code)
{
    for (const auto& entry : returnCodes) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

}  // namespace

std::string getReturnCodeText(unsigned char code)
{
    const ReturnCodeTexts* entry = findReturnCode(code);
    // The const char* converts to std::string, and "Unknown" covers the absent case.
    return entry ? entry->text : "Unknown";
}

std::string getReturnCodeShortText(unsigned char code)
{
    const ReturnCodeTexts* entry = findReturnCode(code);
    return entry ? entry->shortText : "Unknown";
}

bool isReturnCodeError(unsigned char code)
{
    // The threshold ignores the table: 0xA0 counts as an error, and an unlisted code such as 0x10
    // counts as success even though its text is "Unknown".
    return code > 0x5F;
}

}  // namespace vormek::knx
