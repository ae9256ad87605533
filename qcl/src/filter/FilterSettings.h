// FilterSettings: the display record every telegram filter carries, with the codes of its action,
// kind and comparison operator.
//
// The record says whether a filter is in force, what becomes of the telegrams it matches (dropped,
// hidden or tagged with a colour and font style), its name, its expression text and its kind. The
// filter tree (Filter.h) carries one per filter, the filter sets (Filters.h) hand a copy of the
// first match to the bus monitor, and the bus monitor's store keeps the records of its filter list
// in its file. A plain value: whoever holds one guards it.
#pragma once

#include <cstdint>
#include <string>

namespace qcl {

// What happens to a telegram that a filter matches.
enum FilterAction : std::int32_t {
    FilterActionDrop = 0,  // not recorded; deleted from a stored recording on re-apply
    FilterActionHide = 1,  // kept, marked and not shown
    FilterActionTag = 2,   // kept, marked and shown in the filter's colour and font style
};

// The filter kinds; each but the custom one is tied to a few telegram property keys.
enum FilterType : std::int32_t {
    FilterTypeCustom = 0,
    FilterTypeMessageCode = 1,
    FilterTypeSource = 2,
    FilterTypeDestination = 3,
    FilterTypeHopCount = 4,
    FilterTypeTpdu = 5,
    FilterTypeApci = 6,
    FilterTypeKivoService = 7,
    FilterTypeKivoStartItem = 8,
    FilterTypeKivoNumberOfItems = 9,
    FilterTypeInterface = 10,
    FilterTypeHideLinkAcks = 0xFF00,     // built-in "Hide KNX LL-ACKs"
    FilterTypeHideDataConfirms = 0xFF01, // built-in "Hide KNX L-Data.con"
};

// The comparison operators of the expression language, by their codes.
enum FilterOperator : std::int32_t {
    FilterOperatorEqual = 0,         // "=="
    FilterOperatorNotEqual = 1,      // "!="
    FilterOperatorLess = 2,          // "<"
    FilterOperatorGreater = 3,       // ">"
    FilterOperatorLessOrEqual = 4,   // "<="
    FilterOperatorGreaterOrEqual = 5,// ">="
    FilterOperatorIn = 6,            // "in"
    FilterOperatorNotIn = 7,         // "not_in"
    FilterOperatorLike = 8,          // "like"
    FilterOperatorNotLike = 9,       // "not_like"
};

// Font style bits.
constexpr std::int32_t FontStyleBold = 1;
constexpr std::int32_t FontStyleItalic = 2;

struct FilterSettings {
    bool active = true;
    std::int32_t action = FilterActionTag;
    std::string color;  // SVG colour name; empty for none
    std::int32_t font_style = 0;
    std::string name;
    std::string expression;
    std::int32_t type = FilterTypeCustom;
};

}  // namespace qcl
