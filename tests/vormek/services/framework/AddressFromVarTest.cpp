/*
 * Checks that addressFromVar turns integers and hex, dotted or decimal text into a 16-bit address,
 * and that anything else fails with a plain ServicesException of code 0x2000 whose message starts
 * with a fixed prefix.
 */
#include "services/AddressFromVar.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <string>

using vormek::services::addressFromVar;
using Poco::Dynamic::Var;

TEST(AddressFromVar, TakesIntegersAndTheThreeTextForms)
{
    // Each row pairs an input with its address, for example "1.1.1" gives 1<<12 | 1<<8 | 1 =
    // 0x1101, the same as decimal 4353.
    const struct
    {
        Var value;
        unsigned short expected;
    } rows[] = {
        {Var(4353), 0x1101},
        {Var(static_cast<unsigned short>(0xFFFF)), 0xFFFF},
        {Var(static_cast<unsigned long long>(0x1105)), 0x1105},
        {Var(std::string("0x1101")), 0x1101},
        {Var(std::string("1.1.1")), 0x1101},
        {Var(std::string("15.15.255")), 0xFFFF},
        {Var(std::string("4353")), 0x1101},
        {Var(std::string("4,353")), 0x1101},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.toString());
        EXPECT_EQ(addressFromVar(row.value), row.expected);
    }
}

TEST(AddressFromVar, RefusesWhatHoldsNoAddress)
{
    // 70000 and 65536 exceed 0xFFFF, "1.16.1" has a middle part above 15, and Var() holds nothing.
    const Var rows[] = {
        Var(std::string("1/1/1")), Var(std::string("0x")),      Var(70000),
        Var(-1),                   Var(std::string("0x10000")), Var(std::string("65536")),
        Var(std::string("1.16.1")), Var(std::string("abc")),    Var(),
    };
    for (const auto& value : rows) {
        SCOPED_TRACE(value.isEmpty() ? std::string("(empty)") : value.toString());
        try {
            addressFromVar(value);
            FAIL() << "accepted";
        } catch (const vormek::services::ServicesException& e) {
            // Comparing typeids rejects subclasses of ServicesException.
            EXPECT_EQ(typeid(e), typeid(vormek::services::ServicesException));
            EXPECT_EQ(e.code(), 0x2000);
            // rfind from position 0 matches only a prefix.
            EXPECT_EQ(e.message().rfind("Could not extract address: ", 0), 0u) << e.message();
        }
    }
}
