#include "app/device/ModuleAnswers.h"
#include "app/device/ProcedureExceptions.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace talvo;
using talvo::answers::Bytes;

// The answers of the reads give what they carry; one too short for it is the program's own
// failure, never a standard exception, and a read whose answer names another item fails.
TEST(ModuleAnswersTest, ReadAnswersGiveWhatTheyCarryAndAShortOneIsTheProgramsOwnFailure)
{
    EXPECT_EQ(answers::productionItemData(2, {0x00, 0x02, 0xAB, 0xCD}), (Bytes{0xAB, 0xCD}));
    EXPECT_TRUE(answers::productionItemData(0x0102, {0x01, 0x02}).empty());
    EXPECT_EQ(answers::fdskLockState({0x01, 0x00}), 0);
    EXPECT_EQ(answers::productionVersion({0x08, 0x00, 0x99}), 0x0800);
    EXPECT_NO_THROW(answers::checkAuthorizeAnswer(2, {0x02}));
    try {
        answers::productionItemData(5, {0x00, 0x06, 0x01});
        ADD_FAILURE() << "another item taken";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.displayText(), "Exception: CMD_READ failed (prod item=5): Invalid response (prod item=6)");
    }

    struct Case
    {
        const char* text;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"CMD_READ (prod item=2) answered 1 byte; the item number takes 2 bytes",
            [] { answers::productionItemData(2, {0x00}); }},
        {"CMD_READ (prod item=2) answered 0 bytes; the item number takes 2 bytes",
            [] { answers::productionItemData(2, {}); }},
        {"the FDSK lock state read answered 1 byte; the lock state is the second byte",
            [] { answers::fdskLockState({0x01}); }},
        {"the production version read answered 0 bytes; the version takes 2 bytes",
            [] { answers::productionVersion({}); }},
        {"the production version read answered 1 byte; the version takes 2 bytes",
            [] { answers::productionVersion({0x08}); }},
        {"CMD_AUTHERIZE (cmd=2) answered 0 bytes; its echo takes 1 byte", [] { answers::checkAuthorizeAnswer(2, {}); }},
        {"CMD_AUTHERIZE (cmd=3) answered 0 bytes; its echo takes 1 byte", [] { answers::checkAuthorizeAnswer(3, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.check();
            ADD_FAILURE() << "taken";
        } catch (const ShortAnswerException& e) {
            EXPECT_EQ(e.code(), 0x5008);
            EXPECT_EQ(e.displayText(), std::string("Answer too short: ") + c.text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the program's own failure: " << e.what();
        }
    }
}

// The authorisation answered with another command byte is a failure: nothing is authorised, and
// the authorisation itself changes nothing that a write would have to record.
TEST(ModuleAnswersTest, AuthorizeAnswerMustEchoTheCommand)
{
    try {
        answers::checkAuthorizeAnswer(3, {0x07, 0x03});
        FAIL();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "CMD_AUTHERIZE failed (cmd=3): Invalid response (cmd=7)");
        EXPECT_FALSE(isOutcomeUnknown(e));
    }
}

// A write of a production item, and the new production key, count only with their echo; an answer
// of the module without it does not tell whether the module took the value, so it is no refusal
// either.
TEST(ModuleAnswersTest, ProductionWritesCountOnlyWithTheirEcho)
{
    struct Case
    {
        const char* failure;  // nullptr: accepted
        std::function<void()> check;
    };
    const Case cases[] = {
        {nullptr, [] { answers::checkIndividualizeAnswer(2, {0x00, 0x02}); }},
        {nullptr, [] { answers::checkIndividualizeAnswer(0x0102, {0x01, 0x02, 0xFF}); }},
        {nullptr, [] { answers::checkAuthorizeAnswer(1, {0x01}); }},
        {"CMD_INDIVIDUALIZE (prod item=2) answered with the item number 3 in place of 2",
            [] { answers::checkIndividualizeAnswer(2, {0x00, 0x03}); }},
        {"CMD_INDIVIDUALIZE (prod item=1) answered without its item number",
            [] { answers::checkIndividualizeAnswer(1, {0x00}); }},
        {"CMD_INDIVIDUALIZE (prod item=1) answered without its item number",
            [] { answers::checkIndividualizeAnswer(1, {}); }},
        {"CMD_AUTHERIZE (cmd=1) answered with the echo 129 in place of 1",
            [] { answers::checkAuthorizeAnswer(1, {0x81}); }},
        {"CMD_AUTHERIZE (cmd=1) answered without its echo", [] { answers::checkAuthorizeAnswer(1, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure ? c.failure : "accepted");
        if (!c.failure) {
            EXPECT_NO_THROW(c.check());
            continue;
        }
        try {
            c.check();
            ADD_FAILURE() << c.failure;
        } catch (const UnclearAnswerException& e) {
            EXPECT_EQ(e.message(), c.failure);
            EXPECT_TRUE(isOutcomeUnknown(e));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an unclear answer: " << e.what();
        }
    }
}

// Another return code is the module's refusal; return code 0 without the echo does not tell
// whether the module did it, so it is no refusal either.
TEST(ModuleAnswersTest, FdskCommandCountsOnlyWithReturnCodeZeroAndItsEcho)
{
    struct Case
    {
        unsigned char command;
        unsigned char returnCode;
        Bytes response;
        const char* failure;  // nullptr: accepted
        bool outcomeUnknown;
    };
    const Case cases[] = {
        {2, 0, {0x02}, nullptr, false},
        {1, 0, {0x01, 0x00}, nullptr, false},
        {2, 1, {0x02}, "Write FDSK failed (return code 1)", false},
        {1, 0x20, {0x01}, "Lock FDSK failed (return code 32)", false},
        {2, 0, {0x01}, "Write FDSK answered return code 0 with the echo 1 in place of 2", true},
        {2, 0, {}, "Write FDSK answered return code 0 without its echo 2", true},
        {1, 0, {0x81}, "Lock FDSK answered return code 0 with the echo 129 in place of 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure ? c.failure : "accepted");
        if (!c.failure) {
            EXPECT_NO_THROW(answers::checkFdskCommandAnswer(c.command, c.returnCode, c.response));
            continue;
        }
        try {
            answers::checkFdskCommandAnswer(c.command, c.returnCode, c.response);
            ADD_FAILURE() << c.failure;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), c.failure);
            EXPECT_EQ(isOutcomeUnknown(e), c.outcomeUnknown);
            EXPECT_EQ(dynamic_cast<const UnclearAnswerException*>(&e) != nullptr, c.outcomeUnknown);
        }
    }
}
