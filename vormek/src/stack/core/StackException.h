// The exception of the port stacks (code 0x102000): an unknown or duplicate layer id.
#pragma once

#include <Poco/Exception.h>

namespace vormek::stack {

POCO_DECLARE_EXCEPTION_CODE(, StackException, Poco::Exception, 0x102000)

}  // namespace vormek::stack
