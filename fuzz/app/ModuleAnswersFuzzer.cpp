// Answers of a module to the production-interface and security commands: the checks may only
// refuse them with their own exceptions (Poco::Exception, or std::out_of_range for an answer too
// short), and an accepted item answer gives exactly the bytes after its item number.
#include "app/device/ModuleAnswers.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

template <typename Check>
void refusedOnlyByItsExceptions(Check&& check)
{
    try {
        check();
    } catch (const Poco::Exception&) {
    } catch (const std::out_of_range&) {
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

    for (const char* name : {"CMD_READ", "CMD_INDIVIDUALIZE"}) {
        refusedOnlyByItsExceptions([&] {
            if (talvo::answers::productionItemData(name, item, answer).size() + 2 != answer.size())
                std::abort();
        });
    }
    refusedOnlyByItsExceptions([&] { talvo::answers::checkAuthorizeAnswer(command, answer); });
    refusedOnlyByItsExceptions([&] { talvo::answers::fdskLockState(answer); });
    refusedOnlyByItsExceptions([&] { talvo::answers::checkFdskCommandAnswer(command, returnCode, answer); });
    refusedOnlyByItsExceptions([&] { talvo::answers::productionVersion(answer); });
    return 0;
}
