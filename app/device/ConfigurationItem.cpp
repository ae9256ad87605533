/*
 * Builds a table item and tells whether the value the user set differs from the one read.
 */
#include "app/device/ConfigurationItem.h"

#include <utility>

namespace talvo {

ConfigurationItem::ConfigurationItem(std::string name, bool readable, bool writable)
    : name(std::move(name))
    , readable(readable)
    , writable(writable)
{
}

bool ConfigurationItem::isChanged() const
{
    return value != deviceValue;
}

}  // namespace talvo
