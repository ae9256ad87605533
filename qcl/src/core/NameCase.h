// Turning the SDK's snake-case property keys into the labels the user interface shows
// ("number_of_items" becomes "NumberOfItems"). Used by the property collection widget and the bus
// monitor. Stateless; any thread.
#pragma once

#include <string>

namespace qcl {

// Splits at "_", upper-cases each part's first character by the global locale and joins the parts
// without separator; every other character, dots included, stays as it is.
std::string snakeCaseToPascalCase(const std::string& text);

} // namespace qcl
