/*
 * Defines the frame exception classes declared in the header, with their names, bases and
 * messages, through Poco's exception macros.
 */
#include "frame/FrameException.h"

#include <typeinfo>

namespace vormek::frame {

POCO_IMPLEMENT_EXCEPTION(FrameException, Poco::Exception, "vormekFrame exception")
POCO_IMPLEMENT_EXCEPTION(OutOfBoundsException, FrameException, "Index is out of bounds")
POCO_IMPLEMENT_EXCEPTION(BufferTooSmallException, FrameException, "Buffer size mismatch")

}  // namespace vormek::frame
