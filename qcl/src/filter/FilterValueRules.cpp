// The text rules of FilterValue.h: reading an integer and the like rule. They need neither Qt nor
// the SDK, so that the store's SQL functions (StoreFilterFunctions.h) can be built with them alone.
#include "filter/FilterValue.h"

#include <Poco/NumberParser.h>

namespace qcl {

bool filterInteger(const std::string& text, std::int32_t& value)
{
    int parsed = 0;
    if (!Poco::NumberParser::tryParse(text, parsed, ','))
        return false;
    value = parsed;
    return true;
}

bool filterLike(const std::string& text, const std::string& pattern)
{
    if (pattern.empty())
        return false;
    if (pattern == "%" || pattern == "%%")
        return true;
    const bool leading = pattern.front() == '%';
    const bool trailing = pattern.back() == '%';
    if (leading && trailing)
        return text.find(pattern.substr(1, pattern.size() - 2)) != std::string::npos;
    if (trailing) {
        const std::string prefix = pattern.substr(0, pattern.size() - 1);
        return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
    }
    if (leading) {
        const std::string suffix = pattern.substr(1);
        return text.size() >= suffix.size() &&
               text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return text == pattern;
}

}  // namespace qcl
