// Filters: an ordered set of telegram filters that answers, per telegram, which filter in force
// matches first and with which settings; GlobalFilters: the one process-wide set with the filters
// that tag the bus monitor's comment rows.
//
// A set holds shared filter objects (Filter.h); copying a set shares them. The bus monitor's store
// keeps its filter list as a set, the model's intake asks it for the first match of every telegram
// on the SDK's delivering threads. A set has no lock: its owner replaces it as a whole (the store
// hands out immutable snapshots). The global set is created once under a mutex and only read after.
#pragma once

#include "filter/FilterSettings.h"

#include <memory>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class AbstractFilter;
using FilterPtr = std::shared_ptr<AbstractFilter>;

class Filters {
public:
    using List = std::vector<FilterPtr>;
    using const_iterator = List::const_iterator;

    Filters() = default;
    explicit Filters(List filters);
    virtual ~Filters();

    void add(FilterPtr filter);
    void clear();
    bool empty() const;
    std::size_t size() const;
    const_iterator begin() const;
    const_iterator end() const;

    // A copy of the settings of the first filter whose isMatch is true; when none matches, the
    // default record with active false (callers test active to learn whether any filter matched).
    virtual FilterSettings firstMatchSettings(const vormek::utility::PropertyCollection& telegram) const;

private:
    List _filters;
};

class GlobalFilters : public Filters {
public:
    // The process-wide set, made with the comment filters on first use; safe from any thread.
    static GlobalFilters& instance();

    // Adds the three comment filters: "level == 0" tomato "Error Comment", "level == 1" orange
    // "Warning Comment", "frame.protocol == tag" darkgray "Comment"; each active, Tag, bold.
    void addDefaultFilters();
    // Gives the filter its display settings (active, action, colour, font style, name; expression and
    // type kept) and appends it.
    void addFilter(const FilterPtr& filter, const std::string& name, const std::string& color,
                   std::int32_t action, std::int32_t fontStyle);
};

}  // namespace qcl
