// Exceptions of the general-purpose encoders in vormek::algorithm. The Base32 codec raises
// InvalidBase32CharacterException for any text it cannot read; callers such as the FDSK code let it
// pass unchanged.
#pragma once

#include <Poco/Exception.h>

namespace vormek::algorithm {

POCO_DECLARE_EXCEPTION(, AlgorithmException, Poco::Exception)
POCO_DECLARE_EXCEPTION_CODE(, InvalidBase32CharacterException, AlgorithmException, 0x100001)

}  // namespace vormek::algorithm
