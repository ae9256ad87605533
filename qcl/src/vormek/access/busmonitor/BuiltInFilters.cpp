/*
 * Keeps the built-in filters as a table of type, name and expression. makeBuiltInFilter parses the
 * matching entry's expression and overwrites its settings: an inactive Hide filter with its name
 * and type, no color and font style 0.
 */
#include "vormek/access/busmonitor/BuiltInFilters.h"

#include "filter/FilterExpression.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace qcl {

namespace {

struct BuiltInFilter {
    std::int32_t type;
    const char* name;
    const char* expression;
};

// The lookup goes by type, and builtInFilterTypes lists the same types separately, so a new entry
// belongs in both.
const BuiltInFilter BuiltInFilters[] = {
    {FilterTypeHideLinkAcks, "Hide KNX LL-ACKs", "frame_format like l_ack"},
    {FilterTypeHideDataConfirms, "Hide KNX L-Data.con", "message_code == 46"},
};

}  // namespace

const std::vector<std::int32_t>& builtInFilterTypes()
{
    static const std::vector<std::int32_t> types = {FilterTypeHideLinkAcks, FilterTypeHideDataConfirms};
    return types;
}

FilterPtr makeBuiltInFilter(std::int32_t type)
{
    for (const BuiltInFilter& builtIn : BuiltInFilters) {
        if (builtIn.type != type)
            continue;
        FilterPtr filter = parseFilterExpression(builtIn.expression);
        FilterSettings& settings = filter->settings();
        settings.active = false;
        settings.action = FilterActionHide;
        settings.name = builtIn.name;
        settings.type = type;
        settings.color.clear();
        settings.font_style = 0;
        return filter;
    }
    // Reached only when no entry has the type.
    throw Poco::InvalidArgumentException(fmt::format("No built-in filter of type {}", type));
}

}  // namespace qcl
