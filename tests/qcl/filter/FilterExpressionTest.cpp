// The filter language: tokens, the trees the parser builds, and its failures with their log lines.
#include "filter/FilterExpression.h"

#include "support/LogCapture.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace qcl {
namespace {

using Tokens = std::vector<std::string>;

// Splitting happens only at spaces, so the cases show where a token ends. Brackets and commas
// always stand alone, even when glued to their neighbours. An operator written without spaces
// stays inside its operand's token. Leading and trailing blanks, tabs included, produce no tokens.
TEST(FilterExpressionTest, CutsAtBlanksAndSplitsBracketsAndCommas)
{
    EXPECT_EQ(tokenizeFilterExpression("a in [1,2]"), (Tokens{"a", "in", "[", "1", ",", "2", "]"}));
    // "in[1, 2 ]" comes out as the same seven tokens as the spaced form, so the parser never sees
    // the difference.
    EXPECT_EQ(tokenizeFilterExpression("a in[1, 2 ]"), (Tokens{"a", "in", "[", "1", ",", "2", "]"}));
    // "a==1" stays one token. The parser later rejects it as an invalid expression rather than
    // reading an operator out of it.
    EXPECT_EQ(tokenizeFilterExpression("  a==1 \t"), (Tokens{"a==1"}));
    // A tab between two words does not split them, so "a\tb" reaches the parser as a single key.
    EXPECT_EQ(tokenizeFilterExpression("a\tb == 1"), (Tokens{"a\tb", "==", "1"}));
    EXPECT_EQ(tokenizeFilterExpression(""), Tokens{});
}

// Kind names the concrete class the parser returned. Or is the fallback.
enum class Kind { Int, Str, List, And, Or };

// The leaf classes are tried before FilterAnd. Anything else reads as Or, including a null
// pointer, because dynamic_cast of null yields null.
Kind kindOf(const FilterPtr& filter)
{
    if (dynamic_cast<PropertyCollectionFilterInt*>(filter.get()))
        return Kind::Int;
    if (dynamic_cast<PropertyCollectionFilterStr*>(filter.get()))
        return Kind::Str;
    if (dynamic_cast<InListFilterInt*>(filter.get()))
        return Kind::List;
    if (dynamic_cast<FilterAnd*>(filter.get()))
        return Kind::And;
    return Kind::Or;
}

// Each case pins the class chosen for one expression. A value becomes an integer leaf only when it
// is plain decimal that fits 32 bits: 46 and -1000 do, while 0x2E, 1.5 and 99999999999 stay text.
// Like always gives a text leaf. The word "and" in value position is taken as a plain value.
TEST(FilterExpressionTest, BuildsOneLeafOrOneChainOfLeaves)
{
    struct Case {
        std::string expression;
        Kind kind;
        // The expected number of leaves when the result is a chain. It is not checked for single
        // leaves.
        std::size_t children;
    } cases[] = {
        {"message_code == 46", Kind::Int, 0},
        {"message_code == 0x2E", Kind::Str, 0},
        {"a >= -1000", Kind::Int, 0},
        {"a < 1.5", Kind::Str, 0},
        {"a == 99999999999", Kind::Str, 0},
        {"a like 12", Kind::Str, 0},
        {"proto == and", Kind::Str, 0},
        {"a in []", Kind::List, 0},
        {"a not_in [1, 2]", Kind::List, 0},
        {"a == 1 and b != x and c in [3]", Kind::And, 3},
        {"a == 1 or b like %x", Kind::Or, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const FilterPtr filter = parseFilterExpression(c.expression);
        EXPECT_EQ(kindOf(filter), c.kind);
        // The top filter keeps the input exactly as typed, spacing included.
        EXPECT_EQ(filter->settings().expression, c.expression);
        if (auto chain = std::dynamic_pointer_cast<FilterChain>(filter)) {
            EXPECT_EQ(chain->filters().size(), c.children);
            // Only the top of a chain holds the text; each child's expression stays empty.
            for (const auto& child : chain->filters())
                EXPECT_EQ(child->settings().expression, "");
        }
    }
    // Both the glued bracket and the negative value parse, giving a list leaf with values 1 and
    // -2.
    auto list = std::dynamic_pointer_cast<InListFilterInt>(parseFilterExpression("a not_in[ 1,-2 ]"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getValues(), (std::vector<std::int32_t>{1, -2}));
    // toExpression writes a normalised form: one space around each part and ", " between values,
    // whatever spacing the input had.
    EXPECT_EQ(list->toExpression(), "a not_in [1, -2]");
    // Hex stays text, so the leaf keeps "0x2E" as written with the <= operator.
    auto text = std::dynamic_pointer_cast<PropertyCollectionFilterStr>(parseFilterExpression("k <= 0x2E"));
    EXPECT_EQ(text->getKey(), "k");
    EXPECT_EQ(text->getValue(), "0x2E");
    EXPECT_EQ(text->getOperator(), FilterOperatorLessOrEqual);
}

// Each failure throws a Poco::Exception with code 0. The logged error line differs in wording from
// the exception text: "[" expected gives the message "Expected token \"[\" but got 1" but the log
// line "Expected [ in expression but got: 1". Conjunctions are case-sensitive, and a chain cannot
// mix "and" with "or". A comma splits even a like pattern. An unknown operator and a wrong token
// count are thrown without any log line.
TEST(FilterExpressionTest, FailuresCarryExactTextsAndLogWhereTheLanguageSaysSo)
{
    struct Case {
        std::string expression;
        std::string message;
        std::string logged;  // empty: nothing is logged
    } cases[] = {
        {"a in 1", "Expected token \"[\" but got 1", "Expected [ in expression but got: 1"},
        {"a in [1,]", "Expected token (integer) value but got ]", "Expected a (integer) value in expression but got: ]"},
        {"a in [,1]", "Not expected token in expression: ,", "Not expected token in expression: ,"},
        {"a in [1,,2]", "Not expected token in expression: ,", "Not expected token in expression: ,"},
        {"a in [1 2]", "Expected a , or ] in expression but got 2", "Expected a , or ] in expression but got: 2"},
        {"a in [x]", "Expected a (integer) value or ] in expression but got: x",
         "Expected a (integer) value or ] in expression but got: x"},
        {"a =~ 1", "Expression operator was not recognized =~", ""},
        {"a == 1 b == 2", "Expected token \"and\" or \"or\" but got b", "Expected either and|or in expression but got: b"},
        {"a == 1 AND b == 2", "Expected token \"and\" or \"or\" but got AND",
         "Expected either and|or in expression but got: AND"},
        {"a == 1 and b == 2 or c == 3", "Expected token \"and\" but got or", "Expected and in expression but got: or"},
        {"a == 1 or b == 2 and c == 3", "Expected token \"or\" but got and", "Expected or in expression but got: and"},
        {"a like %x,y%", "Expected token \"and\" or \"or\" but got ,", "Expected either and|or in expression but got: ,"},
        {"a==1", "Invalid filter expression: a==1", ""},
        {"a == 1 and", "Invalid filter expression: a == 1 and", ""},
        {"a in [1", "Invalid filter expression: a in [1", ""},
        {"", "Invalid filter expression: ", ""},
        {"   ", "Invalid filter expression:    ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // The capture lives inside the loop body, so each case's log lines are judged on their
        // own.
        talvo::test::LogCapture log("qcl.filter.Filter");
        try {
            parseFilterExpression(c.expression);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "parsed";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), 0);
        }
        // An empty expectation means no line at any priority. Otherwise exactly one error-priority
        // line is expected.
        if (c.logged.empty())
            EXPECT_TRUE(log.texts().empty());
        else
            EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR), std::vector<std::string>{c.logged});
    }
}

// parseConjunction takes the token and the chain's current state. ChainNone accepts either word. A
// state that contradicts the token throws, and so does a state outside the known ones, such as 7,
// with its own message.
TEST(FilterExpressionTest, ConjunctionStatesAndOperatorTexts)
{
    EXPECT_EQ(parseConjunction("and", ChainNone), ChainAnd);
    EXPECT_EQ(parseConjunction("or", ChainNone), ChainOr);
    EXPECT_THROW(parseConjunction("or", ChainAnd), Poco::Exception);
    try {
        parseConjunction("and", 7);
        ADD_FAILURE();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Runtime error, and|or state mismatch");
    }
    // The ten operator codes 0 through 9 must round-trip through their text. Codes outside that
    // range print as "unknown".
    for (std::int32_t op = 0; op <= 9; ++op)
        EXPECT_EQ(parseFilterOperator(filterOperatorText(op)), op);
    EXPECT_EQ(filterOperatorText(10), "unknown");
    EXPECT_EQ(filterOperatorText(-1), "unknown");
}

}  // namespace
}  // namespace qcl
