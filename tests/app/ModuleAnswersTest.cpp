#include "app/device/ModuleAnswers.h"
#include "app/device/ProcedureExceptions.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace talvo;
using talvo::answers::Bytes;

TEST(ModuleAnswersTest, ProductionItemAnswerGivesTheDataAfterTheItemNumber)
{
    EXPECT_EQ(answers::productionItemData("CMD_READ", 2, {0x00, 0x02, 0xAB, 0xCD}), (Bytes{0xAB, 0xCD}));
    EXPECT_TRUE(answers::productionItemData("CMD_READ", 0x0102, {0x01, 0x02}).empty());
    EXPECT_THROW(answers::productionItemData("CMD_READ", 2, {0x00}), std::out_of_range);
    try {
        answers::productionItemData("CMD_INDIVIDUALIZE", 5, {0x00, 0x06, 0x01});
        FAIL();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "CMD_INDIVIDUALIZE failed (prod item=5): Invalid response (prod item=6)");
    }
}

TEST(ModuleAnswersTest, AuthorizeAnswerMustEchoTheCommand)
{
    EXPECT_NO_THROW(answers::checkAuthorizeAnswer(2, {0x02}));
    EXPECT_THROW(answers::checkAuthorizeAnswer(2, {}), std::out_of_range);
    try {
        answers::checkAuthorizeAnswer(3, {0x07, 0x03});
        FAIL();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "CMD_AUTHERIZE failed (cmd=3): Invalid response (cmd=7)");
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

TEST(ModuleAnswersTest, LockStateAndProductionVersionNeedTwoBytes)
{
    EXPECT_EQ(answers::fdskLockState({0x01, 0x00}), 0);
    EXPECT_EQ(answers::productionVersion({0x08, 0x00, 0x99}), 0x0800);
    EXPECT_THROW(answers::fdskLockState({0x01}), std::out_of_range);
    EXPECT_THROW(answers::productionVersion({0x08}), std::out_of_range);
}
