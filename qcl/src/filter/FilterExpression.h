// FilterExpression: the parser of the telegram filter language.
//
//   expression := comparison { ("and" | "or") comparison }   (all "and" or all "or")
//   comparison := key op value | key ("in" | "not_in") "[" [int {"," int}] "]"
//   op         := "==" | "!=" | "<" | ">" | "<=" | ">=" | "like" | "not_like"
//
// Tokens are cut at blanks; "[", "]" and "," are tokens of their own. A value that reads as a
// decimal integer makes an integer comparison, any other value a text comparison; like and
// not_like always compare text. The result is one leaf or one chain of leaves (Filter.h), with
// the whole input in its expression setting. Failures throw Poco::Exception (code 0) after an
// error line on "qcl.filter.Filter" where the language has one. Pure functions, any thread.
#pragma once

#include "filter/Filter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qcl {

// The tree of an expression; throws Poco::Exception with the parser's texts.
FilterPtr parseFilterExpression(const std::string& expression);

std::vector<std::string> tokenizeFilterExpression(const std::string& expression);
// Splits one blank-free piece at "[", "]" and "," and appends the parts to tokens.
void splitFilterToken(const std::string& piece, std::vector<std::string>& tokens);
// The code of an operator token; throws "Expression operator was not recognized <token>".
std::int32_t parseFilterOperator(const std::string& token);

// Chain states: none yet, and-chain, or-chain.
enum FilterChainState : std::int32_t { ChainNone = 0, ChainAnd = 1, ChainOr = 2 };
// The chain state after a conjunction token; throws for a token the state does not accept.
std::int32_t parseConjunction(const std::string& token, std::int32_t state);

// The leaf of key, value token and operator (0 to 5, 8, 9).
FilterPtr makeComparisonFilter(const std::string& key, const std::string& value, std::int32_t op);

}  // namespace qcl
