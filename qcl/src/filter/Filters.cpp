/*
 * Keeps telegram filters in order and answers, per telegram, the settings of the first one that
 * matches. A plain set is a vector of shared filter pointers with no lock of its own. The global
 * set is made once, on the first call to instance(), under a mutex, and the comment filters are
 * added before the pointer is published.
 */
#include "filter/Filters.h"

#include "filter/Filter.h"
#include "filter/FilterExpression.h"

#include <mutex>

namespace qcl {

Filters::Filters(List filters) : _filters(std::move(filters)) {}

Filters::~Filters() = default;

void Filters::add(FilterPtr filter)
{
    _filters.push_back(std::move(filter));
}

void Filters::clear()
{
    _filters.clear();
}

bool Filters::empty() const
{
    return _filters.empty();
}

std::size_t Filters::size() const
{
    return _filters.size();
}

Filters::const_iterator Filters::begin() const
{
    return _filters.begin();
}

Filters::const_iterator Filters::end() const
{
    return _filters.end();
}

FilterSettings Filters::firstMatchSettings(const vormek::utility::PropertyCollection& telegram) const
{
    for (const auto& filter : _filters)
        if (filter->isMatch(telegram))
            return filter->settings();
    // Reached when no filter matches, including for an empty set.
    FilterSettings none;
    none.active = false;
    return none;
}

GlobalFilters& GlobalFilters::instance()
{
    static std::mutex creation;
    // Reachable until the process ends; never destroyed while a late reader might still use it.
    static GlobalFilters* global = nullptr;
    std::lock_guard<std::mutex> guard(creation);
    if (!global) {
        auto* made = new GlobalFilters;
        // The set is filled before it is published, and every call holds the lock, so no caller
        // ever sees the global set without its comment filters.
        made->addDefaultFilters();
        global = made;
    }
    return *global;
}

void GlobalFilters::addDefaultFilters()
{
    // The order counts, because firstMatchSettings takes the first match. A telegram with level 0
    // whose protocol is also tag is coloured tomato as "Error Comment", not darkgray.
    addFilter(parseFilterExpression("level == 0"), "Error Comment", "tomato", FilterActionTag, FontStyleBold);
    addFilter(parseFilterExpression("level == 1"), "Warning Comment", "orange", FilterActionTag, FontStyleBold);
    addFilter(parseFilterExpression("frame.protocol == tag"), "Comment", "darkgray", FilterActionTag, FontStyleBold);
}

void GlobalFilters::addFilter(const FilterPtr& filter, const std::string& name, const std::string& color,
                              std::int32_t action, std::int32_t fontStyle)
{
    // The settings are changed in place on the shared filter object, so every holder of this
    // FilterPtr sees the new name, colour and flags.
    FilterSettings& settings = filter->settings();
    settings.active = true;
    settings.action = action;
    settings.color = color;
    settings.font_style = fontStyle;
    settings.name = name;
    add(filter);
}

}  // namespace qcl
