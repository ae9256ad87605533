// FilterValue: the rules by which a filter judges one property, shared by the two engines that
// evaluate filters: the filter tree on a telegram's property collection (Filter.h) and the bus
// monitor's SQLite store on the texts it wrote (the store registers these functions with SQLite).
//
// Both engines see a property as the text the store writes for it (valueToString, decimal form),
// so a telegram matches the same filters before and after it was stored. The integer and like rules
// (FilterValueRules.cpp) need neither Qt nor the SDK. Pure functions.
#pragma once

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <string>

namespace qcl {

// The text of a property as filters see it and as the store keeps it.
std::string filterPropertyText(const Poco::Dynamic::Var& value);

// The property text as a 32-bit signed integer: true when the text converts (an optional sign,
// decimal digits, the comma as thousands separator), false for any other text.
bool filterInteger(const std::string& text, std::int32_t& value);

// The like rule: "%" is a wildcard only as the first or last character of the pattern; an empty
// pattern never matches; "%" and "%%" match every text; otherwise the text must equal the pattern.
bool filterLike(const std::string& text, const std::string& pattern);

// Compares by one of the operators 0 to 5 (==, !=, <, >, <=, >=); false for any other code.
template <typename T>
bool filterCompare(std::int32_t op, const T& left, const T& right)
{
    switch (op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left < right;
    case 3: return right < left;
    case 4: return !(right < left);
    case 5: return !(left < right);
    default: return false;
    }
}

}  // namespace qcl
