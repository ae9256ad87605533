// addressFromVar: the 16-bit KNX address held by a property value, as the services take their
// target address from "input.IndividualAddress". An integer is taken as it is (0..65535); a text
// is "0x" and hexadecimal digits, an individual address "a.b.c" (or a single number below 0x10000
// with a '.'), or a decimal number with ',' allowed as thousands separator.
#pragma once

#include <Poco/Dynamic/Var.h>

namespace vormek::services {

// ServicesException (0x2000) "Could not extract address: <cause>" when the value holds none.
unsigned short addressFromVar(const Poco::Dynamic::Var& value);

}  // namespace vormek::services
