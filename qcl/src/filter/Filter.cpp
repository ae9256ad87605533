/*
 * Matching of telegrams, given as property collections, against filter trees.
 * AbstractFilter::isMatch guards every filter: an inactive filter, or one whose match throws, does
 * not match. FilterAnd and FilterOr combine their children through each child's isMatch. The leaf
 * filters read one key as text or as an integer; a missing key or a value that is not an integer
 * makes the leaf fail for every operator, including "!=", "not_in" and "not_like".
 */
#include "filter/Filter.h"

#include "filter/FilterValue.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>

namespace qcl {

namespace {

// The property's text, or false when the telegram lacks the key.
bool propertyText(const vormek::utility::PropertyCollection& telegram, const std::string& key, std::string& text)
{
    if (!telegram.hasProperty(key))
        return false;
    // filterPropertyText turns the stored property into the text that the comparisons use.
    text = filterPropertyText(telegram.getProperty(key));
    return true;
}

bool propertyInteger(const vormek::utility::PropertyCollection& telegram, const std::string& key, std::int32_t& value)
{
    std::string text;
    // False either when the key is missing or when its text is not an integer according to
    // filterInteger.
    return propertyText(telegram, key, text) && filterInteger(text, value);
}

void requireChildren(const Filters& filters)
{
    // An empty chain throws, and isMatch turns that into no match, so an empty And chain never
    // matches.
    if (filters.empty())
        throw Poco::Exception("No filters set", 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AbstractFilter

AbstractFilter::~AbstractFilter() = default;

bool AbstractFilter::isMatch(const vormek::utility::PropertyCollection& telegram) const
{
    // An inactive filter counts as no match, including when it is a child of a chain; one inactive
    // child therefore makes an And chain fail.
    if (!_settings.active)
        return false;
    try {
        return match(telegram);
    } catch (...) {
        // Any exception from match, including from a chain with no children, counts as no match,
        // so one bad filter cannot stop matching.
        return false;
    }
}

FilterSettings& AbstractFilter::settings()
{
    return _settings;
}

const FilterSettings& AbstractFilter::settings() const
{
    return _settings;
}

void AbstractFilter::setSettings(const FilterSettings& settings)
{
    _settings = settings;
}

// ---------------------------------------------------------------------------------------------
// Chains

FilterChain::FilterChain(const Filters& filters) : _filters(filters) {}

Filters& FilterChain::filters()
{
    return _filters;
}

const Filters& FilterChain::filters() const
{
    return _filters;
}

bool FilterAnd::match(const vormek::utility::PropertyCollection& telegram) const
{
    requireChildren(filters());
    // all_of stops at the first child that does not match, so later children are not evaluated.
    return std::all_of(filters().begin(), filters().end(),
                       [&](const FilterPtr& child) { return child->isMatch(telegram); });
}

bool FilterOr::match(const vormek::utility::PropertyCollection& telegram) const
{
    requireChildren(filters());
    // any_of stops at the first child that matches.
    return std::any_of(filters().begin(), filters().end(),
                       [&](const FilterPtr& child) { return child->isMatch(telegram); });
}

// ---------------------------------------------------------------------------------------------
// Leaves

PropertyCollectionFilterInt::PropertyCollectionFilterInt(const std::string& key, std::int32_t value, std::int32_t op)
    : _key(key), _value(value), _operator(op)
{
}

bool PropertyCollectionFilterInt::match(const vormek::utility::PropertyCollection& telegram) const
{
    std::int32_t value = 0;
    // The telegram's value is the left operand: with ">" the filter matches when the property is
    // greater than _value.
    return propertyInteger(telegram, _key, value) && filterCompare(_operator, value, _value);
}

const std::string& PropertyCollectionFilterInt::getKey() const { return _key; }
std::int32_t PropertyCollectionFilterInt::getValue() const { return _value; }
std::int32_t PropertyCollectionFilterInt::getOperator() const { return _operator; }

PropertyCollectionFilterStr::PropertyCollectionFilterStr(const std::string& key, const std::string& value, std::int32_t op)
    : _key(key), _value(value), _operator(op)
{
}

bool PropertyCollectionFilterStr::match(const vormek::utility::PropertyCollection& telegram) const
{
    std::string text;
    if (!propertyText(telegram, _key, text))
        return false;
    switch (_operator) {
    // Like and not_like use pattern matching; every other operator compares the texts directly
    // through filterCompare.
    case FilterOperatorLike: return filterLike(text, _value);
    case FilterOperatorNotLike: return !filterLike(text, _value);
    default: return filterCompare(_operator, text, _value);
    }
}

const std::string& PropertyCollectionFilterStr::getKey() const { return _key; }
const std::string& PropertyCollectionFilterStr::getValue() const { return _value; }
std::int32_t PropertyCollectionFilterStr::getOperator() const { return _operator; }

InListFilterInt::InListFilterInt(const std::string& key, const std::vector<std::int32_t>& values, std::int32_t op)
    : _key(key), _values(values), _operator(op)
{
}

bool InListFilterInt::match(const vormek::utility::PropertyCollection& telegram) const
{
    std::int32_t value = 0;
    if (!propertyInteger(telegram, _key, value))
        return false;
    // Duplicate values in the list do not change the result.
    const bool listed = std::find(_values.begin(), _values.end(), value) != _values.end();
    switch (_operator) {
    case FilterOperatorIn: return listed;
    case FilterOperatorNotIn: return !listed;
    // Operators other than in and not_in never match.
    default: return false;
    }
}

const std::string& InListFilterInt::getKey() const { return _key; }
const std::vector<std::int32_t>& InListFilterInt::getValues() const { return _values; }
std::int32_t InListFilterInt::getOperator() const { return _operator; }

std::string InListFilterInt::toExpression() const
{
    // Example: key "hop_count", in, values {1, 2} give "hop_count in [1, 2]"; an empty list gives
    // "hop_count in []".
    return fmt::format("{} {} [{}]", _key, filterOperatorText(_operator), fmt::join(_values, ", "));
}

std::shared_ptr<InListFilterInt> makeInListFilter(const std::string& key, const std::vector<std::int32_t>& values,
                                                  std::int32_t op)
{
    return std::make_shared<InListFilterInt>(key, values, op);
}

std::string filterOperatorText(std::int32_t op)
{
    static const char* const tokens[] = {"==", "!=", "<", ">", "<=", ">=", "in", "not_in", "like", "not_like"};
    // The operator indexes the token table (6 gives "in", 9 gives "not_like"); anything outside 0
    // to 9 gives "unknown".
    if (op < 0 || op >= static_cast<std::int32_t>(std::size(tokens)))
        return "unknown";
    return tokens[op];
}

}  // namespace qcl
