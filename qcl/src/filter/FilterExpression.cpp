/*
 * Turns filter expression text into a filter tree in two passes: the tokenizer cuts at blanks and
 * splits off "[", "]" and ",", then parseFilterExpression walks the tokens with a state machine
 * expecting key, operator, then one value or a bracketed integer list, then a conjunction. Each
 * finished comparison becomes a leaf in a flat list, and the first conjunction fixes whether the
 * leaves are joined by and or by or. Syntax errors throw Poco::Exception, most of them after
 * logging the offending token.
 */
#include "filter/FilterExpression.h"

#include "filter/FilterValue.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/StringTokenizer.h>
#include <fmt/format.h>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    // The logger is looked up once, on the first call, and the reference is kept for every later
    // message.
    static Poco::Logger& instance = Poco::Logger::get("qcl.filter.Filter");
    return instance;
}

// Throws the parser's exception; with a log text, writes it first with the token.
[[noreturn]] void fail(const std::string& text)
{
    throw Poco::Exception(text, 0);
}

[[noreturn]] void failLogged(const char* logText, const std::string& token, const std::string& text, int line)
{
    // The log text holds one {} filled from the token; line is the caller's __LINE__ so the log
    // entry points at the failing check.
    logger().error(fmt::format(fmt::runtime(logText), token), __FILE__, line);
    fail(text);
}

enum class State { Key, Operator, Value, Conjunction, OpenList, List };
enum class ListState { AfterOpen, AfterValue, AfterComma };

}  // namespace

std::vector<std::string> tokenizeFilterExpression(const std::string& expression)
{
    std::vector<std::string> tokens;
    // Repeated blanks give empty pieces, which are dropped, so "a  ==  1" yields the same tokens
    // as "a == 1".
    Poco::StringTokenizer pieces(expression, " ",
                                 Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    for (const auto& piece : pieces)
        splitFilterToken(piece, tokens);
    return tokens;
}

void splitFilterToken(const std::string& piece, std::vector<std::string>& tokens)
{
    std::size_t start = 0;
    for (;;) {
        // Example: the piece "[1,2]" yields "[", "1", ",", "2", "]"; text without blanks around an
        // operator, such as "a==1", stays one token.
        const std::size_t found = piece.find_first_of("[],", start);
        if (found == std::string::npos)
            break;
        if (found > start)
            tokens.push_back(piece.substr(start, found - start));
        tokens.push_back(piece.substr(found, 1));
        start = found + 1;
    }
    if (start < piece.size())
        tokens.push_back(piece.substr(start));
}

std::int32_t parseFilterOperator(const std::string& token)
{
    // Tries each code from equal to not_like and compares its token text, so a token is recognised
    // only when filterOperatorText returns exactly it.
    for (std::int32_t op = FilterOperatorEqual; op <= FilterOperatorNotLike; ++op)
        if (filterOperatorText(op) == token)
            return op;
    fail("Expression operator was not recognized " + token);
}

std::int32_t parseConjunction(const std::string& token, std::int32_t state)
{
    // The first conjunction fixes the chain; "a == 1 and b == 2 or c == 3" fails at "or" because
    // the state is then ChainAnd.
    switch (state) {
    case ChainNone:
        if (token == "and")
            return ChainAnd;
        if (token == "or")
            return ChainOr;
        failLogged("Expected either and|or in expression but got: {}", token,
                   "Expected token \"and\" or \"or\" but got " + token, __LINE__);
    case ChainAnd:
        if (token == "and")
            return ChainAnd;
        failLogged("Expected and in expression but got: {}", token, "Expected token \"and\" but got " + token, __LINE__);
    case ChainOr:
        if (token == "or")
            return ChainOr;
        failLogged("Expected or in expression but got: {}", token, "Expected token \"or\" but got " + token, __LINE__);
    default:
        logger().error("Runtime error, and|or state mismatch", __FILE__, __LINE__);
        fail("Runtime error, and|or state mismatch");
    }
}

FilterPtr makeComparisonFilter(const std::string& key, const std::string& value, std::int32_t op)
{
    std::int32_t number = 0;
    // Only the six ordering operators make integer leaves, and only when the value reads as an
    // integer: "a == 12" compares numbers, while "a == 12x" and "a like 12" compare text.
    if (op >= FilterOperatorEqual && op <= FilterOperatorGreaterOrEqual && filterInteger(value, number))
        return std::make_shared<PropertyCollectionFilterInt>(key, number, op);
    return std::make_shared<PropertyCollectionFilterStr>(key, value, op);
}

FilterPtr parseFilterExpression(const std::string& expression)
{
    State state = State::Key;
    ListState listState = ListState::AfterOpen;
    // complete is set only after a value or a closing bracket and cleared by a conjunction, so
    // input ending on a key, operator, open bracket or conjunction is rejected after the loop.
    bool complete = false;
    std::int32_t chain = ChainNone;
    std::string key;
    std::int32_t op = 0;
    std::vector<std::int32_t> values;
    Filters leaves;

    for (const std::string& token : tokenizeFilterExpression(expression)) {
        switch (state) {
        case State::Key:
            key = token;
            state = State::Operator;
            break;
        case State::Operator:
            op = parseFilterOperator(token);
            // in and not_in take a bracketed list instead of a single value.
            state = (op == FilterOperatorIn || op == FilterOperatorNotIn) ? State::OpenList : State::Value;
            break;
        case State::Value:
            leaves.add(makeComparisonFilter(key, token, op));
            complete = true;
            state = State::Conjunction;
            break;
        case State::Conjunction:
            chain = parseConjunction(token, chain);
            complete = false;
            state = State::Key;
            break;
        case State::OpenList:
            if (token != "[")
                failLogged("Expected [ in expression but got: {}", token, "Expected token \"[\" but got " + token, __LINE__);
            values.clear();
            listState = ListState::AfterOpen;
            state = State::List;
            break;
        case State::List:
            if (token == "]") {
                // An empty list, "a in []", is accepted and makes a leaf with no values; only a
                // "]" straight after a comma fails.
                if (listState == ListState::AfterComma)
                    failLogged("Expected a (integer) value in expression but got: {}", token,
                               "Expected token (integer) value but got " + token, __LINE__);
                leaves.add(makeInListFilter(key, values, op));
                values.clear();
                complete = true;
                state = State::Conjunction;
            } else if (token == ",") {
                // A comma is valid only right after a value, so "[,1]" and "[1,,2]" fail here.
                if (listState != ListState::AfterValue)
                    failLogged("Not expected token in expression: {}", token,
                               "Not expected token in expression: " + token, __LINE__);
                listState = ListState::AfterComma;
            } else {
                // Two values without a comma between them, as in "[1 2]", fail here.
                if (listState == ListState::AfterValue)
                    failLogged("Expected a , or ] in expression but got: {}", token,
                               "Expected a , or ] in expression but got " + token, __LINE__);
                std::int32_t value = 0;
                if (!filterInteger(token, value))
                    failLogged("Expected a (integer) value or ] in expression but got: {}", token,
                               "Expected a (integer) value or ] in expression but got: " + token, __LINE__);
                values.push_back(value);
                listState = ListState::AfterValue;
            }
            break;
        }
    }

    // Example: "a==1" is a single token taken as the key, the loop ends in the Operator state, and
    // this throws; empty input throws here too.
    if (!complete)
        fail("Invalid filter expression: " + expression);
    FilterPtr result;
    // A finished chain always holds at least two leaves, since each conjunction must be followed
    // by a complete comparison; a lone comparison is returned as the leaf itself, not wrapped in a
    // chain.
    if (chain == ChainNone && leaves.size() == 1)
        result = *leaves.begin();
    else if (chain == ChainAnd && leaves.size() >= 2)
        result = std::make_shared<FilterAnd>(leaves);
    else if (chain == ChainOr && leaves.size() >= 2)
        result = std::make_shared<FilterOr>(leaves);
    else
        fail("Could not create filter expression: " + expression);
    // The stored expression is the whole input as given, blanks included.
    result->settings().expression = expression;
    return result;
}

}  // namespace qcl
