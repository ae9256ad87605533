#include "app/device/ModuleAnswers.h"

#include "app/device/ProcedureExceptions.h"
#include "app/device/SecurityCommands.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace talvo::answers {

Bytes productionItemData(const std::string& command, unsigned short item, const Bytes& response)
{
    const unsigned short received = static_cast<unsigned short>(response.at(0) << 8 | response.at(1));
    if (received != item)
        throw Poco::Exception(
            fmt::format("{} failed (prod item={}): Invalid response (prod item={})", command, item, received));
    return Bytes(response.begin() + 2, response.end());
}

void checkAuthorizeAnswer(unsigned char command, const Bytes& response)
{
    if (response.at(0) != command)
        throw Poco::Exception(
            fmt::format("CMD_AUTHERIZE failed (cmd={}): Invalid response (cmd={})", command, response.at(0)));
}

unsigned char fdskLockState(const Bytes& response)
{
    return response.at(1);
}

void checkFdskCommandAnswer(unsigned char command, unsigned char returnCode, const Bytes& response)
{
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
    return static_cast<unsigned short>(data.at(0) << 8 | data.at(1));
}

}  // namespace talvo::answers
