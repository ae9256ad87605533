// AbbreviationHolder: the short forms of the long names that telegram descriptions carry (frame
// names, field names, property names, additional-information types), so that they fit the bus
// monitor's narrow columns. One fixed table, made once per process; a name is shortened as a whole
// when it is in the table, otherwise word by word (a word starts at each upper-case letter).
//
// Used by the telegram interpreter (TelegramInterpreter.h). instance() may be called from any
// thread; the table never changes after construction, so abbreviate takes no lock.
#pragma once

#include <map>
#include <string>

namespace qcl {

class AbbreviationHolder
{
public:
    // The process-wide instance, valid until the program ends.
    static AbbreviationHolder* instance();

    AbbreviationHolder();
    virtual ~AbbreviationHolder();

    // "GroupValueWriteShort" -> "GrpValWrite" (a key), "PropertyValueResponse" -> "PropValResp"
    // (word by word); the empty name gives the empty text.
    std::string abbreviate(const std::string& name) const;

private:
    std::map<std::string, std::string> _table;
};

}  // namespace qcl
