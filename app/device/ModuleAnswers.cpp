/*
 * Checks the raw answers of the production and security commands and turns them into values or
 * exceptions. The anonymous helpers build the messages and read the big-endian item number;
 * itemNumber reads two bytes, so every caller first checks that the answer has them.
 */
#include "app/device/ModuleAnswers.h"

#include "app/device/ProcedureExceptions.h"
#include "app/device/SecurityCommands.h"

#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <string>

namespace talvo::answers {

namespace {

// The bytes that carry a production item's number at the start of its answers.
constexpr std::size_t ItemNumberSize = 2;
constexpr std::size_t SerialNumberSize = 6;

std::string bytesText(std::size_t count)
{
    // 1 gives "1 byte"; 0 and 2 give "0 bytes" and "2 bytes".
    return fmt::format("{} byte{}", count, count == 1 ? "" : "s");
}

// ShortAnswerException "<what> answered <n> bytes; <why they are too few>".
void requireSize(const Bytes& answer, std::size_t needed, const std::string& what, const std::string& why)
{
    if (answer.size() < needed)
        throw ShortAnswerException(fmt::format("{} answered {}; {}", what, bytesText(answer.size()), why));
}

unsigned short itemNumber(const Bytes& response)
{
    // Callers ensure at least two bytes; the high byte comes first.
    return static_cast<unsigned short>(response[0] << 8 | response[1]);
}

}  // namespace

Bytes productionItemData(unsigned short item, const Bytes& response)
{
    requireSize(response, ItemNumberSize, fmt::format("CMD_READ (prod item={})", item),
        "the item number takes " + bytesText(ItemNumberSize));
    const unsigned short received = itemNumber(response);
    if (received != item)
        throw Poco::Exception(
            fmt::format("CMD_READ failed (prod item={}): Invalid response (prod item={})", item, received));
    // E.g. item 5 with {0x00, 0x05, 0xAA, 0xBB} gives {0xAA, 0xBB}; an answer of just the item
    // number gives no data.
    return Bytes(response.begin() + ItemNumberSize, response.end());
}

void checkIndividualizeAnswer(unsigned short item, const Bytes& response)
{
    // Bytes after the item number are not looked at.
    if (response.size() < ItemNumberSize)
        throw UnclearAnswerException(
            fmt::format("CMD_INDIVIDUALIZE (prod item={}) answered without its item number", item));
    const unsigned short received = itemNumber(response);
    if (received != item)
        throw UnclearAnswerException(fmt::format(
            "CMD_INDIVIDUALIZE (prod item={}) answered with the item number {} in place of {}", item, received, item));
}

void checkAuthorizeAnswer(unsigned char command, const Bytes& response)
{
    // A matching echo passes for every command, whatever follows it.
    if (!response.empty() && response.front() == command)
        return;
    if (command == production::SetKeyCommand) {
        if (response.empty())
            throw UnclearAnswerException(fmt::format("CMD_AUTHERIZE (cmd={}) answered without its echo", command));
        throw UnclearAnswerException(fmt::format(
            "CMD_AUTHERIZE (cmd={}) answered with the echo {} in place of {}", command, response.front(), command));
    }
    // For the other commands an empty answer is ShortAnswerException; a wrong echo falls through
    // to the failure below.
    requireSize(response, 1, fmt::format("CMD_AUTHERIZE (cmd={})", command), "its echo takes 1 byte");
    throw Poco::Exception(
        fmt::format("CMD_AUTHERIZE failed (cmd={}): Invalid response (cmd={})", command, response.front()));
}

unsigned char fdskLockState(const Bytes& response)
{
    requireSize(response, 2, "the FDSK lock state read", "the lock state is the second byte");
    return response[1];
}

void checkFdskCommandAnswer(unsigned char command, unsigned char returnCode, const Bytes& response)
{
    // The return code is judged before the echo: a non-zero code is a refusal even when the echo
    // matches.
    if (returnCode == 0 && !response.empty() && response.front() == command)
        return;
    const char* what = command == security::LockCommand ? "Lock" : "Write";
    if (returnCode != 0)
        throw Poco::Exception(fmt::format("{} FDSK failed (return code {})", what, returnCode));
    if (response.empty())
        throw UnclearAnswerException(fmt::format("{} FDSK answered return code 0 without its echo {}", what, command));
    throw UnclearAnswerException(fmt::format(
        "{} FDSK answered return code 0 with the echo {} in place of {}", what, response.front(), command));
}

unsigned short productionVersion(const Bytes& data)
{
    requireSize(data, 2, "the production version read", "the version takes 2 bytes");
    // {0x08, 0x00} gives 0x0800; bytes beyond the second are ignored.
    return static_cast<unsigned short>(data[0] << 8 | data[1]);
}

Bytes serialNumber(const Bytes& data)
{
    // Exactly six bytes: a longer answer is rejected as well as a shorter one.
    if (data.size() == SerialNumberSize)
        return data;
    // The hex of the answer is added only when there are bytes to show.
    throw NotASerialNumberException(fmt::format("the module answered with {}{}; a serial number has {}",
        bytesText(data.size()), data.empty() ? "" : " (" + vormek::utility::bytesToHexString(data) + ")",
        bytesText(SerialNumberSize)));
}

}  // namespace talvo::answers
