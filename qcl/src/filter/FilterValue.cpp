/*
 * Gives the filter tree and the store one shared text for a property value.
 */
#include "filter/FilterValue.h"

#include "utility/LoggerFormatter.h"

namespace qcl {

std::string filterPropertyText(const Poco::Dynamic::Var& value)
{
    return vormek::utility::valueToString(value, false, true);
}

}  // namespace qcl
