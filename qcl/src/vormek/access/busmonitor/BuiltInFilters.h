// The two filters every bus monitor recording starts with and keeps in front of its own: "Hide KNX
// LL-ACKs" (type 0xFF00) and "Hide KNX L-Data.con" (0xFF01), inactive Hide filters that the page's
// two show toggles switch. The model puts them in front of a new recording's list and of an opened
// file's list that lacks them. Any thread.
#pragma once

#include "filter/Filter.h"

#include <cstdint>
#include <vector>

namespace qcl {

// The types in list order.
const std::vector<std::int32_t>& builtInFilterTypes();
// A new inactive filter of the type; Poco::InvalidArgumentException for another type.
FilterPtr makeBuiltInFilter(std::int32_t type);

}  // namespace qcl
