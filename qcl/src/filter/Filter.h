// Filter: the tree of a parsed telegram filter expression and its evaluation on one telegram.
//
// A telegram is described into a property collection; a filter is a comparison of one property
// (a leaf) or an and/or chain of comparisons. Leaves compare the property's text (FilterValue.h):
// integer leaves as a number, text leaves as bytes or by the like rule, list leaves as a number
// against a list. The parser (FilterExpression.h) builds trees; the bus monitor evaluates them per
// telegram and its SQLite store translates them into SQL through the accessors below. A tree is not
// changed after parsing except its settings record; evaluation only reads, so one tree may be
// evaluated from several threads at once.
#pragma once

#include "filter/FilterSettings.h"
#include "filter/Filters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class AbstractFilter {
public:
    virtual ~AbstractFilter();

    // False when the filter is inactive; otherwise match, where any exception counts as no match.
    virtual bool isMatch(const vormek::utility::PropertyCollection& telegram) const;
    virtual bool match(const vormek::utility::PropertyCollection& telegram) const = 0;

    FilterSettings& settings();
    const FilterSettings& settings() const;
    void setSettings(const FilterSettings& settings);

private:
    FilterSettings _settings;
};

class FilterChain : public AbstractFilter {
public:
    explicit FilterChain(const Filters& filters);
    Filters& filters();
    const Filters& filters() const;

private:
    Filters _filters;
};

// Matches when every child matches; throws "No filters set" without children.
class FilterAnd : public FilterChain {
public:
    using FilterChain::FilterChain;
    bool match(const vormek::utility::PropertyCollection& telegram) const override;
};

// Matches when any child matches; throws "No filters set" without children.
class FilterOr : public FilterChain {
public:
    using FilterChain::FilterChain;
    bool match(const vormek::utility::PropertyCollection& telegram) const override;
};

// key <op> integer, op 0 to 5: the property text must convert to an integer.
class PropertyCollectionFilterInt : public AbstractFilter {
public:
    PropertyCollectionFilterInt(const std::string& key, std::int32_t value, std::int32_t op);
    bool match(const vormek::utility::PropertyCollection& telegram) const override;
    const std::string& getKey() const;
    std::int32_t getValue() const;
    std::int32_t getOperator() const;

private:
    std::string _key;
    std::int32_t _value;
    std::int32_t _operator;
};

// key <op> text, op 0 to 5 (byte-wise order), 8 like or 9 not_like.
class PropertyCollectionFilterStr : public AbstractFilter {
public:
    PropertyCollectionFilterStr(const std::string& key, const std::string& value, std::int32_t op);
    bool match(const vormek::utility::PropertyCollection& telegram) const override;
    const std::string& getKey() const;
    const std::string& getValue() const;
    std::int32_t getOperator() const;

private:
    std::string _key;
    std::string _value;
    std::int32_t _operator;
};

// key in [..] (6) or key not_in [..] (7): the property text must convert to an integer.
class InListFilterInt : public AbstractFilter {
public:
    InListFilterInt(const std::string& key, const std::vector<std::int32_t>& values, std::int32_t op);
    bool match(const vormek::utility::PropertyCollection& telegram) const override;
    const std::string& getKey() const;
    const std::vector<std::int32_t>& getValues() const;
    std::int32_t getOperator() const;
    // "<key> <op> [v1, v2, ...]".
    std::string toExpression() const;

private:
    std::string _key;
    std::vector<std::int32_t> _values;
    std::int32_t _operator;
};

std::shared_ptr<InListFilterInt> makeInListFilter(const std::string& key,
                                                  const std::vector<std::int32_t>& values,
                                                  std::int32_t op);

// The token of an operator code; "unknown" for any other number.
std::string filterOperatorText(std::int32_t op);

}  // namespace qcl
