// FilterKinds: the filters the program makes for each filter kind: from a selected telegram (or an
// empty one, for the add menu) and, for the kinds whose detail editor edits a value list, from that
// list and its match choice ("in" when it matches, "not_in" when it does not).
//
// The filter view and the detail editors call these on the GUI thread; they make only the filter
// object and its expression text, the caller sets name, colour and kind.
#pragma once

#include "filter/Filter.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

using FilterValueList = std::vector<std::int32_t>;

// True and the value for an integer (bool excluded) or a decimal text; false for anything else. The
// variant's own conversion of a negative integer throws, and the exception passes.
bool toUnsigned(const Poco::Dynamic::Var& value, unsigned int& result);
// Appends the key's value to the list when the telegram has one that toUnsigned accepts.
void appendTelegramValue(const vormek::utility::PropertyCollection& telegram, const std::string& key,
                         FilterValueList& values);
// "<key> in [...]" (match) or "<key> not_in [...]", with that text as its expression.
FilterPtr makeListFilter(const std::string& key, const FilterValueList& values, bool match);
// "<key> == <value>".
FilterPtr makeCustomFilter(const std::string& key, std::int32_t value);
// The parsed expression, or null when it does not parse.
FilterPtr parseFilterExpressionNoThrow(const std::string& expression);

// Default builders, from a telegram's description.
FilterPtr makeMessageCodeFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeSourceFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeDestinationFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeHopCountFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeTpduFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeApciFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeKivoServiceFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeKivoStartItemFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeKivoNumberOfItemsFilter(const vormek::utility::PropertyCollection& telegram);
FilterPtr makeInterfaceFilter(const vormek::utility::PropertyCollection& telegram);

// List builders, from a detail editor's value list and match choice.
FilterPtr makeMessageCodeListFilter(const FilterValueList& values, bool match);
FilterPtr makeSourceListFilter(const FilterValueList& values, bool match);
// "destination in/not_in [...] and control_field_2.destination_address_type == <addressType>".
FilterPtr makeDestinationListFilter(const FilterValueList& values, std::int32_t addressType, bool match);
FilterPtr makeApciListFilter(const FilterValueList& values, bool match);
FilterPtr makeKivoServiceListFilter(const FilterValueList& values, bool match);
FilterPtr makeKivoStartItemListFilter(const FilterValueList& values, bool match);
FilterPtr makeKivoNumberOfItemsListFilter(const FilterValueList& values, bool match);
FilterPtr makeInterfaceListFilter(const FilterValueList& values, bool match);

}  // namespace qcl
