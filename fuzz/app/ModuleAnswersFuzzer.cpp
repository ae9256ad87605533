// Answers of a module to the production-interface and security commands: the checks may only
// refuse them with the program's own exceptions (Poco::Exception and its kind; any other exception,
// a standard one included, ends the run), an accepted item answer gives exactly the bytes after its
// item number, and an answer that does not prove a command that changes the module is never taken
// as a plain refusal.
#include "app/device/ModuleAnswers.h"
#include "app/device/ProcedureExceptions.h"
#include "app/device/SecurityCommands.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Runs the check; a refusal must be a Poco exception, and one of a command that changes the module
// must say that its outcome is unknown (unless the module refused it with a return code).
template <typename Check>
void refusedOnlyByItsExceptions(Check&& check, bool changesTheModule = false)
{
    try {
        check();
    } catch (const Poco::Exception& e) {
        if (changesTheModule && !talvo::isOutcomeUnknown(e))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first three bytes choose what was asked (command, return code, item); the rest is the answer.
    const unsigned char command = data[0];
    const unsigned char returnCode = data[1];
    const unsigned short item = static_cast<unsigned short>(data[1] << 8 | data[2]);
    const std::vector<unsigned char> answer(data + 3, data + size);

    refusedOnlyByItsExceptions([&] {
        if (talvo::answers::productionItemData(item, answer).size() + 2 != answer.size())
            std::abort();
    });
    refusedOnlyByItsExceptions([&] { talvo::answers::checkIndividualizeAnswer(item, answer); }, true);
    refusedOnlyByItsExceptions([&] { talvo::answers::checkAuthorizeAnswer(command, answer); },
        command == talvo::production::SetKeyCommand);
    refusedOnlyByItsExceptions([&] { talvo::answers::fdskLockState(answer); });
    refusedOnlyByItsExceptions([&] { talvo::answers::checkFdskCommandAnswer(command, 0, answer); }, true);
    refusedOnlyByItsExceptions([&] { talvo::answers::checkFdskCommandAnswer(command, returnCode, answer); });
    refusedOnlyByItsExceptions([&] { talvo::answers::productionVersion(answer); });
    return 0;
}
