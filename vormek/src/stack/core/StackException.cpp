/*
 * Supplies the StackException members declared by the POCO exception macro.
 */
#include "stack/core/StackException.h"

#include <typeinfo>

namespace vormek::stack {

POCO_IMPLEMENT_EXCEPTION(StackException, Poco::Exception, "vormekStack exception")

}  // namespace vormek::stack
