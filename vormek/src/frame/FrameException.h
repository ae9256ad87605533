// The exceptions of the frame model. Buffers throw OutOfBoundsException for any index, range or
// size outside what they hold, and frame constructors throw BufferTooSmallException when they get
// fewer bytes than their structure needs; callers catch FrameException for both.
#pragma once

#include <Poco/Exception.h>

namespace vormek::frame {

// Fixed codes of the frame exceptions.
enum FrameExceptionCode : int {
    OutOfBoundsCode = 0x7001,
    BufferTooSmallCode = 0x7002,
};

POCO_DECLARE_EXCEPTION(, FrameException, Poco::Exception)
POCO_DECLARE_EXCEPTION_CODE(, OutOfBoundsException, FrameException, OutOfBoundsCode)
POCO_DECLARE_EXCEPTION_CODE(, BufferTooSmallException, FrameException, BufferTooSmallCode)

}  // namespace vormek::frame
