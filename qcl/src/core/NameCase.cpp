/*
 * Builds the result in one pass, with a flag marking each part's first character; leading,
 * repeated or trailing underscores leave nothing behind, so "__a__b_" becomes "AB".
 */
#include "core/NameCase.h"

#include <locale>

namespace qcl {

std::string snakeCaseToPascalCase(const std::string& text)
{
    const std::locale locale;
    std::string result;
    result.reserve(text.size());
    bool partStart = true;
    for (const char character : text) {
        if (character == '_') {
            partStart = true;
            continue;
        }
        result += partStart ? std::toupper(character, locale) : character;
        partStart = false;
    }
    return result;
}

} // namespace qcl
